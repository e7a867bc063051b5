// runtime.cpp - the run-time helpers that GCC's code may call on a freestanding 32-bit
// build: the memory functions and 64-bit division. libgcc has the latter, but its copies
// start with endbr32, which a 386 or 486 does not know (invalid opcode); ours are built
// with -fcf-protection=none.
#include <stddef.h>
#include <stdint.h>

namespace {

// Division by zero faults as the processor's own division does.
[[noreturn]] void divide_by_zero() {
    __asm__ volatile("xorl %%ecx, %%ecx; divl %%ecx" : : : "eax", "ecx", "edx");
    __builtin_unreachable();
}

// Unsigned 64-bit quotient and remainder.
uint64_t divide(uint64_t n, uint64_t d, uint64_t* remainder) {
    if (d == 0) divide_by_zero();
    const uint32_t d_low = static_cast<uint32_t>(d);
    if ((d >> 32) == 0 && (n >> 32) < d_low) {
        // The quotient fits in 32 bits: one divl does it.
        uint32_t q;
        uint32_t r;
        __asm__("divl %4"
                : "=a"(q), "=d"(r)
                : "a"(static_cast<uint32_t>(n)), "d"(static_cast<uint32_t>(n >> 32)), "rm"(d_low));
        *remainder = r;
        return q;
    }
    // Shift and subtract, one quotient bit at a time.
    uint64_t q = 0;
    uint64_t r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        r = (r << 1) | ((n >> bit) & 1u);
        if (r >= d) {
            r -= d;
            q |= uint64_t{1} << bit;
        }
    }
    *remainder = r;
    return q;
}

uint64_t magnitude(int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : v;
}

}  // namespace

extern "C" {

void* memcpy(void* dest, const void* src, size_t n) {
    void* d = dest;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dest;
}

void* memset(void* dest, int value, size_t n) {
    void* d = dest;
    __asm__ volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return dest;
}

// Copies backwards when the destination overlaps the source's end.
void* memmove(void* dest, const void* src, size_t n) {
    if (dest <= src || static_cast<const char*>(src) + n <= dest) return memcpy(dest, src, n);
    char* d = static_cast<char*>(dest) + n - 1;
    const char* s = static_cast<const char*>(src) + n - 1;
    __asm__ volatile("std; rep movsb; cld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dest;
}

int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

uint64_t __udivdi3(uint64_t n, uint64_t d) {
    uint64_t r;
    return divide(n, d, &r);
}

uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    divide(n, d, &r);
    return r;
}

// Signed: the quotient truncates toward zero, the remainder takes the dividend's sign.
int64_t __divdi3(int64_t n, int64_t d) {
    uint64_t r;
    const uint64_t q = divide(magnitude(n), magnitude(d), &r);
    return static_cast<int64_t>((n < 0) != (d < 0) ? 0 - q : q);
}

int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t r;
    divide(magnitude(n), magnitude(d), &r);
    return static_cast<int64_t>(n < 0 ? 0 - r : r);
}

}  // extern "C"
