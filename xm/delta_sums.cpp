// delta_sums.cpp - the running sums of stored deltas: portable, with SSE2, and with AVX2
// where the processor has it.
#include "xm/delta_sums.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kvt::xm {
namespace {

// The sums going on from `v`, the last value before them.
void sums8_portable_from(int8_t v, const uint8_t* deltas, size_t n, int16_t* values) {
    for (size_t i = 0; i < n; ++i) {
        v = static_cast<int8_t>(v + static_cast<int8_t>(deltas[i]));
        values[i] = v;
    }
}

void sums16_portable_from(int16_t v, const uint8_t* deltas, size_t n, int16_t* values) {
    for (size_t i = 0; i < n; ++i) {
        v = static_cast<int16_t>(v + (deltas[2 * i] | (deltas[2 * i + 1] << 8)));
        values[i] = v;
    }
}

void sums8_portable(const uint8_t* deltas, size_t n, int16_t* values) {
    sums8_portable_from(0, deltas, n, values);
}

void sums16_portable(const uint8_t* deltas, size_t n, int16_t* values) {
    sums16_portable_from(0, deltas, n, values);
}

constexpr DeltaKernels kPortable{"portable", sums8_portable, sums16_portable};

#if defined(__SSE2__)
#define KVT_AVX2 __attribute__((target("avx2")))

// The running sums within each 128-bit half of a register: each lane adds the lane 1, 2, 4
// and 8 places before it (of bytes; 1, 2 and 4 of 16-bit lanes), which leaves the sum of all
// lanes of the half up to it.
inline __m128i half_sums8(__m128i x) {
    x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
    return _mm_add_epi8(x, _mm_slli_si128(x, 8));
}

inline __m128i half_sums16(__m128i x) {
    x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
    return _mm_add_epi16(x, _mm_slli_si128(x, 8));
}

KVT_AVX2 inline __m256i half_sums8(__m256i x) {
    x = _mm256_add_epi8(x, _mm256_slli_si256(x, 1));
    x = _mm256_add_epi8(x, _mm256_slli_si256(x, 2));
    x = _mm256_add_epi8(x, _mm256_slli_si256(x, 4));
    return _mm256_add_epi8(x, _mm256_slli_si256(x, 8));
}

KVT_AVX2 inline __m256i half_sums16(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 2));
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 4));
    return _mm256_add_epi16(x, _mm256_slli_si256(x, 8));
}

// Sixteen byte sums a register; the last, spread over all lanes, carries on.
void sums8_sse2(const uint8_t* deltas, size_t n, int16_t* values) {
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_add_epi8(
            half_sums8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(deltas + i))), carry);
        const __m128i sign = _mm_cmpgt_epi8(zero, x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), _mm_unpacklo_epi8(x, sign));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i + 8), _mm_unpackhi_epi8(x, sign));
        const __m128i high = _mm_shufflehi_epi16(_mm_unpackhi_epi8(x, x), 0xFF);
        carry = _mm_shuffle_epi32(high, 0xFF);
    }
    sums8_portable_from(static_cast<int8_t>(_mm_cvtsi128_si32(carry)), deltas + i, n - i,
                        values + i);
}

// Eight 16-bit sums a register, the same way; x86 loads the little-endian pairs as they are.
void sums16_sse2(const uint8_t* deltas, size_t n, int16_t* values) {
    __m128i carry = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_add_epi16(
            half_sums16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(deltas + 2 * i))), carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), x);
        carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(x, 0xFF), 0xFF);
    }
    sums16_portable_from(static_cast<int16_t>(_mm_cvtsi128_si32(carry)), deltas + 2 * i, n - i,
                         values + i);
}

constexpr DeltaKernels kSse2{"sse2", sums8_sse2, sums16_sse2};

// Thirty-two byte sums a register: the sums within each 128-bit half, then the low half's last
// added to the whole high half; each half widened to its 16-bit values in one instruction, and
// the high half's last carried on.
KVT_AVX2 void sums8_avx2(const uint8_t* deltas, size_t n, int16_t* values) {
    const __m256i last = _mm256_set1_epi8(15);
    __m256i carry = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i x = half_sums8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(deltas + i)));
        const __m256i halves_last = _mm256_shuffle_epi8(x, last);
        x = _mm256_add_epi8(x, _mm256_permute2x128_si256(halves_last, halves_last, 0x08));
        x = _mm256_add_epi8(x, carry);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i),
                            _mm256_cvtepi8_epi16(_mm256_castsi256_si128(x)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i + 16),
                            _mm256_cvtepi8_epi16(_mm256_extracti128_si256(x, 1)));
        carry = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(x, last), 0xFF);
    }
    sums8_portable_from(static_cast<int8_t>(_mm256_cvtsi256_si32(carry)), deltas + i, n - i,
                        values + i);
}

// Sixteen 16-bit sums a register in the same way.
KVT_AVX2 void sums16_avx2(const uint8_t* deltas, size_t n, int16_t* values) {
    const __m256i last = _mm256_set1_epi16(0x0F0E);
    __m256i carry = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i x =
            half_sums16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(deltas + 2 * i)));
        const __m256i halves_last = _mm256_shuffle_epi8(x, last);
        x = _mm256_add_epi16(x, _mm256_permute2x128_si256(halves_last, halves_last, 0x08));
        x = _mm256_add_epi16(x, carry);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i), x);
        carry = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(x, last), 0xFF);
    }
    sums16_portable_from(static_cast<int16_t>(_mm256_cvtsi256_si32(carry)), deltas + 2 * i, n - i,
                         values + i);
}

constexpr DeltaKernels kAvx2{"avx2", sums8_avx2, sums16_avx2};
#endif

}  // namespace

std::vector<const DeltaKernels*> available_delta_kernels() {
    std::vector<const DeltaKernels*> out{&kPortable};
#if defined(__SSE2__)
    out.push_back(&kSse2);
    if (__builtin_cpu_supports("avx2")) out.push_back(&kAvx2);
#endif
    return out;
}

const DeltaKernels& delta_kernels() {
    static const DeltaKernels& chosen = *available_delta_kernels().back();
    return chosen;
}

}  // namespace kvt::xm
