// gf1_mix_avx2.cpp - the mixer's inner loops eight frames at a time, for processors with
// AVX2: the samples fetched by gathers, everything else the reference's 32-bit arithmetic
// lane by lane, so the sums are the same bit for bit.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "hardware/gf1_mix_scalar.h"

namespace kvt::gf1 {

namespace {

#define KVT_AVX2 __attribute__((target("avx2")))

// Four bytes from every address of the lanes in `mask` (0 in the others, which are not read).
KVT_AVX2 inline __m256i gather(const int* base, __m256i address, __m256i mask) {
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, address, mask, 1);
}

// The interpolated samples at eight positions, of the lanes in `mask`.
template <bool kWide>
KVT_AVX2 inline __m256i samples_at(const uint8_t* dram, __m256i pos, __m256i mask) {
    const __m256i a = _mm256_srli_epi32(pos, 9);
    const __m256i frac = _mm256_and_si256(pos, _mm256_set1_epi32(511));
    const int* base = reinterpret_cast<const int*>(dram);
    if constexpr (kWide) {
        const __m256i bank = _mm256_and_si256(a, _mm256_set1_epi32(0xC0000));
        const __m256i word = _mm256_set1_epi32(0x1FFFF);
        const __m256i b0 = _mm256_or_si256(bank, _mm256_slli_epi32(_mm256_and_si256(a, word), 1));
        const __m256i b1 = _mm256_or_si256(
            bank, _mm256_slli_epi32(
                      _mm256_and_si256(_mm256_add_epi32(a, _mm256_set1_epi32(1)), word), 1));
        const __m256i s0 = _mm256_srai_epi32(_mm256_slli_epi32(gather(base, b0, mask), 16), 16);
        const __m256i s1 = _mm256_srai_epi32(_mm256_slli_epi32(gather(base, b1, mask), 16), 16);
        const __m256i d = _mm256_mullo_epi32(_mm256_sub_epi32(s1, s0), frac);
        return _mm256_add_epi32(s0, _mm256_srai_epi32(d, 9));
    } else {
        const __m256i bytes = gather(base, a, mask);
        const __m256i b0 = _mm256_srai_epi32(_mm256_slli_epi32(bytes, 24), 24);
        const __m256i b1 = _mm256_srai_epi32(_mm256_slli_epi32(bytes, 16), 24);
        const __m256i d = _mm256_mullo_epi32(_mm256_sub_epi32(b1, b0), frac);
        return _mm256_add_epi32(_mm256_slli_epi32(b0, 8), _mm256_srai_epi32(d, 1));
    }
}

// Adds eight contributions, panned, to eight interleaved frames of sums; with fewer than
// eight frames left, only to those (the memory after them is not touched).
KVT_AVX2 inline void accumulate(int32_t* acc, __m256i c, __m256i left, __m256i right,
                                size_t framesLeft) {
    const __m256i l = _mm256_srai_epi32(_mm256_mullo_epi32(c, left), 15);
    const __m256i r = _mm256_srai_epi32(_mm256_mullo_epi32(c, right), 15);
    const __m256i lo = _mm256_unpacklo_epi32(l, r);  // frames 0, 1 | 4, 5
    const __m256i hi = _mm256_unpackhi_epi32(l, r);  // frames 2, 3 | 6, 7
    const __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20);
    const __m256i second = _mm256_permute2x128_si256(lo, hi, 0x31);
    if (framesLeft >= 8) {
        __m256i* out = reinterpret_cast<__m256i*>(acc);
        _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), first));
        _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), second));
        return;
    }
    const __m256i sums = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int32_t n = static_cast<int32_t>(2 * framesLeft);
    const __m256i m1 = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), sums);
    const __m256i m2 = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - 8), sums);
    _mm256_maskstore_epi32(acc, m1, _mm256_add_epi32(_mm256_maskload_epi32(acc, m1), first));
    _mm256_maskstore_epi32(acc + 8, m2,
                           _mm256_add_epi32(_mm256_maskload_epi32(acc + 8, m2), second));
}

// The least and the greatest of eight lanes.
KVT_AVX2 inline int32_t lowest(__m256i v) {
    __m128i x = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_min_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    return _mm_cvtsi128_si32(_mm_min_epi32(x, _mm_shuffle_epi32(x, 0xB1)));
}
KVT_AVX2 inline int32_t highest(__m256i v) {
    __m128i x = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_max_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    return _mm_cvtsi128_si32(_mm_max_epi32(x, _mm_shuffle_epi32(x, 0xB1)));
}

template <bool kWide, bool kRamp, bool kMeter>
KVT_AVX2 void mix_frames_as(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i pos = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(run.position)),
                                   _mm256_mullo_epi32(_mm256_set1_epi32(run.step), lanes));
    const __m256i posStep =
        _mm256_set1_epi32(static_cast<int32_t>(8u * static_cast<uint32_t>(run.step)));
    __m256i volume = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(run.volume)),
                                      _mm256_mullo_epi32(_mm256_set1_epi32(run.rampStep), lanes));
    const __m256i volumeStep =
        _mm256_set1_epi32(static_cast<int32_t>(8u * static_cast<uint32_t>(run.rampStep)));
    const ScalarGain steady = scalar_gain(run.volume);
    const __m256i steadyMult = _mm256_set1_epi32(steady.mult);
    const __m128i steadyShift = _mm_cvtsi32_si128(static_cast<int32_t>(steady.shift));
    const __m256i left = _mm256_set1_epi32(run.left);
    const __m256i right = _mm256_set1_epi32(run.right);
    __m256i lo = _mm256_set1_epi32(kMeter ? peak->lo : 0);
    __m256i hi = _mm256_set1_epi32(kMeter ? peak->hi : 0);
    const __m256i all = _mm256_set1_epi32(-1);
    for (size_t f = 0; f < frames; f += 8) {
        // The last block may hold fewer than eight frames: the others' lanes give 0.
        const size_t framesLeft = frames - f;
        const __m256i mask =
            framesLeft >= 8
                ? all
                : _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(framesLeft)), lanes);
        const __m256i s = samples_at<kWide>(run.dram, pos, mask);
        __m256i c;
        if constexpr (kRamp) {
            const __m256i index = _mm256_srli_epi32(volume, 9);
            const __m256i e = _mm256_and_si256(_mm256_srli_epi32(index, 8), _mm256_set1_epi32(15));
            const __m256i mult = _mm256_andnot_si256(
                _mm256_cmpeq_epi32(e, _mm256_setzero_si256()),
                _mm256_add_epi32(_mm256_set1_epi32(256),
                                 _mm256_and_si256(index, _mm256_set1_epi32(255))));
            c = _mm256_srav_epi32(_mm256_mullo_epi32(s, mult),
                                  _mm256_sub_epi32(_mm256_set1_epi32(24), e));
            volume = _mm256_add_epi32(volume, volumeStep);
        } else {
            c = _mm256_sra_epi32(_mm256_mullo_epi32(s, steadyMult), steadyShift);
        }
        if constexpr (kMeter) {
            lo = _mm256_min_epi32(lo, c);
            hi = _mm256_max_epi32(hi, c);
        }
        accumulate(acc + 2 * f, c, left, right, framesLeft);
        pos = _mm256_add_epi32(pos, posStep);
    }
    MixPeak p;
    if constexpr (kMeter) {
        p.lo = lowest(lo);
        p.hi = highest(hi);
    }
    if constexpr (kMeter) *peak = p;
}

template <bool kWide, bool kRamp>
KVT_AVX2 void mix_frames(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak) {
    peak ? mix_frames_as<kWide, kRamp, true>(run, acc, frames, peak)
         : mix_frames_as<kWide, kRamp, false>(run, acc, frames, peak);
}

}  // namespace

extern const MixKernels kAvx2MixKernels;
const MixKernels kAvx2MixKernels{"avx2", mix_frames<false, false>, mix_frames<true, false>,
                                 mix_frames<false, true>, mix_frames<true, true>};

}  // namespace kvt::gf1

#endif
