// resample_avx2.cpp - the resampler's inner loop sixteen taps at a time, for processors with
// AVX2: the left and right windows multiplied by the narrow coefficients with vpmaddwd, and
// by the high parts too where the taps lie around the centre (resample_filter.h), the 32-bit
// sums added lane by lane, split into their high and low 8 bits and added across the lanes at
// the end, two frames together. The sums are the reference's, bit for bit (no partial sum can
// wrap: see resample_filter.h).
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "audio/resample_kernels.h"

namespace kvt::resample {

namespace {

#define KVT_AVX2 __attribute__((target("avx2")))

static_assert(kTaps % 16 == 0 && kWideFirst % 16 == 0 && kWideEnd % 16 == 0);

KVT_AVX2 inline __m256i load(const int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The products of one block of coefficients with a left and a right window, added to their
// sums.
KVT_AVX2 inline void add_products(__m256i& left, __m256i& right, __m256i c, const int16_t* x,
                                  const int16_t* y) {
    left = _mm256_add_epi32(left, _mm256_madd_epi16(c, load(x)));
    right = _mm256_add_epi32(right, _mm256_madd_epi16(c, load(y)));
}

// The products of one frame's window with its phase's coefficients, sixteen taps a pass:
// the left and right sums of the high parts (around the centre only) and of the narrow
// coefficients, eight lanes each.
struct FrameSums {
    __m256i lh, ln, rh, rn;
};

constexpr FrameSums kNoSums{};

// A block of sixteen of a phase's coefficients, put in a register once, so that the compiler
// takes the windows' loads into the multiplies instead of loading the coefficients for each
// window.
KVT_AVX2 inline __m256i coefficient_block(const int16_t* p) {
    __m256i c = load(p);
    __asm__("" : "+x"(c));
    return c;
}

// The sums of kFrames frames of one phase, each `apart` inputs on from the one before (the
// phase comes back every `phases` frames, the window then `step` inputs on), unrolled whole so
// that they stay in registers: the narrow products of all eight blocks first, then the high
// parts of the two centre blocks, whose windows are loaded again, so that the high sums are
// live only at the end. Each coefficient block is loaded once for all the frames. The loops
// over the frames are unrolled too (kFrames is 1 or 2): left as loops, the sums would live in
// memory.
template <uint32_t kFrames>
KVT_AVX2 inline void phase_sums(const PhaseFilter& f, uint32_t phase, const int16_t* left,
                                const int16_t* right, uint32_t apart, FrameSums (&s)[kFrames]) {
    static_assert(kFrames >= 1 && kFrames <= 2, "the frame loops' unrolling covers two");
    const int16_t* high = f.high.data() + phase * kTaps;
    const int16_t* narrow = f.narrow.data() + phase * kTaps;
#pragma GCC unroll 2
    for (FrameSums& sums : s) sums = kNoSums;
#pragma GCC unroll 16
    for (uint32_t j = 0; j < kTaps; j += 16) {
        const __m256i c = coefficient_block(narrow + j);
#pragma GCC unroll 2
        for (uint32_t n = 0; n < kFrames; ++n)
            add_products(s[n].ln, s[n].rn, c, left + n * apart + j, right + n * apart + j);
    }
#pragma GCC unroll 16
    for (uint32_t j = kWideFirst; j < kWideEnd; j += 16) {
        const __m256i c = coefficient_block(high + j);
#pragma GCC unroll 2
        for (uint32_t n = 0; n < kFrames; ++n)
            add_products(s[n].lh, s[n].rh, c, left + n * apart + j, right + n * apart + j);
    }
}

// One frame's sums.
KVT_AVX2 inline FrameSums frame_sums(const PhaseFilter& f, uint32_t phase, const int16_t* left,
                                     const int16_t* right) {
    FrameSums s[1];
    phase_sums<1>(f, phase, left, right, 0, s);
    return s[0];
}

// Each lane's narrow sum less its low 8 bits goes over to the lane's high sum, so the lanes
// add up within 32 bits: high + (narrow >> 8) and narrow & 255, whose sums make the same
// total.
KVT_AVX2 inline void split_lanes(__m256i& high, __m256i& narrow) {
    high = _mm256_add_epi32(high, _mm256_srai_epi32(narrow, kLowBits));
    narrow = _mm256_and_si256(narrow, _mm256_set1_epi32((1 << kLowBits) - 1));
}

// Within each 128-bit half: (lh, rh, ll, rl), each the sum of four of the frame's lanes. Lanes
// paired by unpacking and added take this processor family fewer operations than horizontal
// adds, which it splits into several.
KVT_AVX2 inline __m256i partly_reduced(FrameSums s) {
    split_lanes(s.lh, s.ln);
    split_lanes(s.rh, s.rn);
    // (lh0 + lh2, rh0 + rh2, lh1 + lh3, rh1 + rh3) in each half, and the same of the low sums.
    const __m256i high =
        _mm256_add_epi32(_mm256_unpacklo_epi32(s.lh, s.rh), _mm256_unpackhi_epi32(s.lh, s.rh));
    const __m256i low =
        _mm256_add_epi32(_mm256_unpacklo_epi32(s.ln, s.rn), _mm256_unpackhi_epi32(s.ln, s.rn));
    return _mm256_add_epi32(_mm256_unpacklo_epi64(high, low), _mm256_unpackhi_epi64(high, low));
}

// high + ((low + half) >> kLowBits), then the rest of the shift, on each 128-bit half's
// (lh, rh, ll, rl); the values come out in its first two lanes.
KVT_AVX2 inline __m256i rounded(__m256i s) {
    const __m256i half =
        _mm256_setr_epi32(0, 0, 1 << (kCoefficientBits - 1), 1 << (kCoefficientBits - 1), 0, 0,
                          1 << (kCoefficientBits - 1), 1 << (kCoefficientBits - 1));
    const __m256i lows = _mm256_srai_epi32(_mm256_add_epi32(s, half), kLowBits);
    return _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_srli_si256(lows, 8)),
                             kCoefficientBits - kLowBits);
}

// Two frames' partly reduced sums (a, b) made whole, rounded and packed: a's (left, right) in
// the low 32 bits of the low half, b's in those of the high half, saturated by the pack. The
// pack stays within the halves: taking the values across them first would add a permute to
// the chain on which each pass's stores wait.
KVT_AVX2 inline __m256i two_frames(__m256i a, __m256i b) {
    // Halves (a low, b low) plus (a high, b high): each frame's four sums whole.
    const __m256i s = _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                                       _mm256_permute2x128_si256(a, b, 0x31));
    const __m256i v = rounded(s);
    return _mm256_packs_epi32(v, v);
}

// The first frame's (left, right) from two_frames, and the second's.
KVT_AVX2 inline int32_t first_frame(__m256i packed) {
    return _mm_cvtsi128_si32(_mm256_castsi256_si128(packed));
}

KVT_AVX2 inline int32_t second_frame(__m256i packed) {
    return _mm_cvtsi128_si32(_mm256_extracti128_si256(packed, 1));
}

// Two frames a pass share the reduction across the lanes, the rounding and the packing. While
// a whole cycle of twice the phases is left, a pass takes frames k and k + phases, which share
// their phase and so their coefficients' loads; the frames after the last cycle go two by two
// in order, and an odd last frame beside a copy of itself, keeping only its own half.
KVT_AVX2 void resample_frames(const ResampleRun& run, int16_t* out, size_t frames) {
    const PhaseFilter& f = *run.filter;
    const int16_t* left = run.left;
    const int16_t* right = run.right;
    uint32_t phase = run.phase;
    const uint32_t phases = f.phases;
    const uint32_t step = f.step;
    size_t k = 0;
    for (; frames - k >= 2 * size_t{phases}; k += 2 * size_t{phases}) {
        for (uint32_t i = 0; i < phases; ++i) {
            FrameSums s[2];
            phase_sums<2>(f, phase, left, right, step, s);
            const __m256i packed = two_frames(partly_reduced(s[0]), partly_reduced(s[1]));
            const int32_t first = first_frame(packed);
            const int32_t second = second_frame(packed);
            __builtin_memcpy(out + 2 * (k + i), &first, sizeof first);
            __builtin_memcpy(out + 2 * (k + i + phases), &second, sizeof second);
            next_frame(phases, step, phase, left, right);
        }
        // The phase is back where it was and the window `step` inputs on: the frames of the
        // cycle's second half are made already, and the window moves past them.
        left += step;
        right += step;
    }
    for (; k < frames; k += 2) {
        const __m256i a = partly_reduced(frame_sums(f, phase, left, right));
        next_frame(phases, step, phase, left, right);
        const bool pair = k + 1 < frames;
        const __m256i b = pair ? partly_reduced(frame_sums(f, phase, left, right)) : a;
        if (pair) next_frame(phases, step, phase, left, right);
        const __m256i packed = two_frames(a, b);
        const int32_t first = first_frame(packed);
        __builtin_memcpy(out + 2 * k, &first, sizeof first);
        if (pair) {
            const int32_t second = second_frame(packed);
            __builtin_memcpy(out + 2 * (k + 1), &second, sizeof second);
        }
    }
}

}  // namespace

extern const ResampleKernels kAvx2ResampleKernels;
const ResampleKernels kAvx2ResampleKernels{"avx2", resample_frames};

}  // namespace kvt::resample
#endif
