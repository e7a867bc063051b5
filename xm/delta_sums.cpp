// delta_sums.cpp - the running sums of stored deltas, portable and with SSE2.
#include "xm/delta_sums.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvt::xm {
namespace {

void sums8_portable(const uint8_t* deltas, size_t n, int16_t* values) {
    int8_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        v = static_cast<int8_t>(v + static_cast<int8_t>(deltas[i]));
        values[i] = v;
    }
}

void sums16_portable(const uint8_t* deltas, size_t n, int16_t* values) {
    int16_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        v = static_cast<int16_t>(v + (deltas[2 * i] | (deltas[2 * i + 1] << 8)));
        values[i] = v;
    }
}

constexpr DeltaKernels kPortable{"portable", sums8_portable, sums16_portable};

#if defined(__SSE2__)
// Sixteen byte sums a register: each lane adds the lane 1, 2, 4 and 8 places before it, which
// leaves the sum of all lanes up to it; the last lane, spread over all, carries on.
void sums8_sse2(const uint8_t* deltas, size_t n, int16_t* values) {
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(deltas + i));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi8(x, carry);
        const __m128i sign = _mm_cmpgt_epi8(zero, x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), _mm_unpacklo_epi8(x, sign));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i + 8), _mm_unpackhi_epi8(x, sign));
        const __m128i high = _mm_shufflehi_epi16(_mm_unpackhi_epi8(x, x), 0xFF);
        carry = _mm_shuffle_epi32(high, 0xFF);
    }
    int8_t v = static_cast<int8_t>(_mm_cvtsi128_si32(carry));
    for (; i < n; ++i) {
        v = static_cast<int8_t>(v + static_cast<int8_t>(deltas[i]));
        values[i] = v;
    }
}

// Eight 16-bit sums a register, the same way; x86 loads the little-endian pairs as they are.
void sums16_sse2(const uint8_t* deltas, size_t n, int16_t* values) {
    __m128i carry = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(deltas + 2 * i));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi16(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), x);
        carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(x, 0xFF), 0xFF);
    }
    int16_t v = static_cast<int16_t>(_mm_cvtsi128_si32(carry));
    for (; i < n; ++i) {
        v = static_cast<int16_t>(v + (deltas[2 * i] | (deltas[2 * i + 1] << 8)));
        values[i] = v;
    }
}

constexpr DeltaKernels kSse2{"sse2", sums8_sse2, sums16_sse2};
#endif

}  // namespace

std::vector<const DeltaKernels*> available_delta_kernels() {
    std::vector<const DeltaKernels*> out{&kPortable};
#if defined(__SSE2__)
    out.push_back(&kSse2);
#endif
    return out;
}

const DeltaKernels& delta_kernels() {
    static const DeltaKernels& chosen = *available_delta_kernels().back();
    return chosen;
}

}  // namespace kvt::xm
