// allocation_counter.cpp - malloc and operator new that count while armed (see the header).
//
// The replacements pass on to glibc's own entry points (__libc_malloc and friends), which
// every glibc exports for exactly this use.
#include "bench/allocation_counter.h"

#include <cstddef>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {

bool armed = false;
uint64_t allocations = 0;

void note() {
    if (armed) ++allocations;
}

}  // namespace

namespace kvt::bench {

void arm_allocation_counter() {
    allocations = 0;
    armed = true;
}

uint64_t disarm_allocation_counter() {
    armed = false;
    return allocations;
}

}  // namespace kvt::bench

extern "C" {

void* malloc(size_t size) {
    note();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    note();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    note();
    return __libc_realloc(p, size);
}

void free(void* p) {
    __libc_free(p);
}

}  // extern "C"

void* operator new(size_t size) {
    note();
    if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size) {
    return operator new(size);
}

void operator delete(void* p) noexcept {
    __libc_free(p);
}

void operator delete[](void* p) noexcept {
    __libc_free(p);
}

void operator delete(void* p, size_t) noexcept {
    __libc_free(p);
}

void operator delete[](void* p, size_t) noexcept {
    __libc_free(p);
}
