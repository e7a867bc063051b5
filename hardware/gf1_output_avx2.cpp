// gf1_output_avx2.cpp - the output stage sixteen samples at a time, for processors with AVX2.
// The 16-bit saturation is the pack instruction's own; a sample is clipped when its sum lies
// past either end of the range, which two comparisons tell lane by lane.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "hardware/gf1_output_kernels.h"

namespace kvt::gf1 {

namespace {

#define KVT_AVX2 __attribute__((target("avx2")))

// Adds 1 to the lanes of `clips` whose sum the saturation changes.
KVT_AVX2 inline __m256i count_clips(__m256i clips, __m256i s) {
    const __m256i over = _mm256_cmpgt_epi32(s, _mm256_set1_epi32(32767));
    const __m256i under = _mm256_cmpgt_epi32(_mm256_set1_epi32(-32768), s);
    return _mm256_sub_epi32(clips, _mm256_or_si256(over, under));
}

KVT_AVX2 inline uint32_t total(__m256i clips) {
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(clips), _mm256_extracti128_si256(clips, 1));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1))));
}

// The sums as they go into the saturation: as they are at unity gain.
struct Unity {
    KVT_AVX2 __m256i operator()(__m256i s) const { return s; }
};

// Scaled by the gain and rounded, a value whose 16-bit saturation and clip are those of the
// scaled sum saturated to 32 bits. The rounded products p = sum * gain + 0x8000 are 64 bits
// wide, in two vectors of four. Where the scaled sum p >> 16 fits in 32 bits, it is bits
// 16..47 of p; where it does not, bits 32..63 of p lie past the 16-bit range on p's side,
// and they stand in for it.
struct Gain {
    __m256i gain;
    KVT_AVX2 __m256i operator()(__m256i s) const {
        const __m256i half = _mm256_set1_epi64x(0x8000);
        const __m256i even = _mm256_add_epi64(_mm256_mul_epi32(s, gain), half);
        const __m256i odd =
            _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(s, 32), gain), half);
        const __m256i scaled =
            _mm256_blend_epi32(_mm256_srli_epi64(even, 16), _mm256_slli_epi64(odd, 16), 0xAA);
        const __m256i high = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
        const __m256i fits = _mm256_cmpeq_epi32(high, _mm256_srai_epi32(scaled, 16));
        return _mm256_blendv_epi8(high, scaled, fits);
    }
};

template <typename Scale>
KVT_AVX2 uint32_t output_blocks(int32_t* sums, int16_t* out, size_t count, Scale scale,
                                size_t& done) {
    __m256i clips = _mm256_setzero_si256();
    size_t k = 0;
    // Two blocks a pass: the loop's own counting and branching cost a fifth of a block.
#pragma GCC unroll 2
    for (; k + 16 <= count; k += 16) {
        __m256i* in = reinterpret_cast<__m256i*>(sums + k);
        const __m256i a = scale(_mm256_loadu_si256(in));
        const __m256i b = scale(_mm256_loadu_si256(in + 1));
        _mm256_storeu_si256(in, _mm256_setzero_si256());
        _mm256_storeu_si256(in + 1, _mm256_setzero_si256());
        clips = count_clips(count_clips(clips, a), b);
        // The pack works within each 128-bit half; the permutation puts the four quarters
        // back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
    }
    if (k + 8 <= count) {
        __m256i* in = reinterpret_cast<__m256i*>(sums + k);
        const __m256i a = scale(_mm256_loadu_si256(in));
        _mm256_storeu_si256(in, _mm256_setzero_si256());
        clips = count_clips(clips, a);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + k),
            _mm_packs_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)));
        k += 8;
    }
    done = k;
    return total(clips);
}

// The fewer than eight samples after the blocks are the reference's.
KVT_AVX2 uint32_t output_unity(int32_t* sums, int16_t* out, size_t count) {
    size_t k = 0;
    const uint32_t clipped = output_blocks(sums, out, count, Unity{}, k);
    return clipped + kScalarOutputKernels.unity(sums + k, out + k, count - k);
}

KVT_AVX2 uint32_t output_gain(int32_t* sums, int16_t* out, size_t count, int32_t gain) {
    size_t k = 0;
    const uint32_t clipped = output_blocks(sums, out, count, Gain{_mm256_set1_epi32(gain)}, k);
    return clipped + kScalarOutputKernels.gain(sums + k, out + k, count - k, gain);
}

}  // namespace

extern const OutputKernels kAvx2OutputKernels;
const OutputKernels kAvx2OutputKernels{"avx2", output_unity, output_gain};

}  // namespace kvt::gf1

#endif
