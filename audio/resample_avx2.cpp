// resample_avx2.cpp - the resampler's inner loop sixteen taps at a time, for processors with
// AVX2: the left and right windows each multiplied by the high and the low coefficients with
// vpmaddwd, the 32-bit sums added lane by lane and across the lanes at the end. The sums are
// the reference's, bit for bit (no partial sum can wrap: see resample_filter.h).
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "audio/resample_kernels.h"

namespace kvt::resample {

namespace {

#define KVT_AVX2 __attribute__((target("avx2")))

static_assert(kTaps % 16 == 0);

KVT_AVX2 inline __m256i load(const int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

KVT_AVX2 void resample_frames(const ResampleRun& run, int16_t* out, size_t frames) {
    const PhaseFilter& f = *run.filter;
    const int16_t* left = run.left;
    const int16_t* right = run.right;
    uint32_t phase = run.phase;
    const __m128i half =
        _mm_setr_epi32(0, 0, 1 << (kCoefficientBits - 1), 1 << (kCoefficientBits - 1));
    for (size_t k = 0; k < frames; ++k) {
        const int16_t* high = f.high.data() + phase * kTaps;
        const int16_t* low = f.low.data() + phase * kTaps;
        __m256i lh = _mm256_setzero_si256();
        __m256i ll = _mm256_setzero_si256();
        __m256i rh = _mm256_setzero_si256();
        __m256i rl = _mm256_setzero_si256();
        // Unrolled whole: the sums stay in registers and the loop costs nothing.
#pragma GCC unroll 16
        for (uint32_t j = 0; j < kTaps; j += 16) {
            const __m256i h = load(high + j);
            const __m256i l = load(low + j);
            const __m256i x = load(left + j);
            const __m256i y = load(right + j);
            lh = _mm256_add_epi32(lh, _mm256_madd_epi16(x, h));
            ll = _mm256_add_epi32(ll, _mm256_madd_epi16(x, l));
            rh = _mm256_add_epi32(rh, _mm256_madd_epi16(y, h));
            rl = _mm256_add_epi32(rl, _mm256_madd_epi16(y, l));
        }
        // Across the lanes: (lh, rh, ll, rl) in the four lanes of one 128-bit sum.
        const __m256i a = _mm256_hadd_epi32(_mm256_hadd_epi32(lh, rh), _mm256_hadd_epi32(ll, rl));
        const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
        // high + ((low + half) >> kLowBits), then the rest of the shift; saturated by the pack.
        const __m128i lows = _mm_srai_epi32(_mm_add_epi32(s, half), kLowBits);
        const __m128i v =
            _mm_srai_epi32(_mm_add_epi32(s, _mm_srli_si128(lows, 8)), kCoefficientBits - kLowBits);
        const __m128i packed = _mm_packs_epi32(v, v);
        const int32_t pair = _mm_cvtsi128_si32(packed);
        __builtin_memcpy(out + 2 * k, &pair, sizeof pair);
        next_frame(f, phase, left, right);
    }
}

}  // namespace

extern const ResampleKernels kAvx2ResampleKernels;
const ResampleKernels kAvx2ResampleKernels{"avx2", resample_frames};

}  // namespace kvt::resample
#endif
