// gf1_mix_avx2.cpp - the mixer's inner loops eight frames at a time, for processors with
// AVX2: the samples taken from 16-byte loads where they lie close together and gathered
// elsewhere, everything else the reference's 32-bit arithmetic lane by lane or arithmetic
// that gives exactly its values, so the sums are the same bit for bit.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "hardware/gf1_mix_scalar.h"

namespace kvt::gf1 {

namespace {

#define KVT_AVX2 __attribute__((target("avx2")))

// Four bytes from every address of the lanes in `mask` (0 in the others, which are not read);
// a whole block of eight frames reads every lane, without the mask's copy and the zeros.
template <bool kWhole>
KVT_AVX2 inline __m256i gather(const int* base, __m256i address, __m256i mask) {
    if constexpr (kWhole) return _mm256_i32gather_epi32(base, address, 1);
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, address, mask, 1);
}

// The last offset from a window's start whose bytes (two 8-bit samples, or two words) end
// inside its 16 bytes.
constexpr int32_t window_last_offset(MixSamples samples) {
    return 16 - (samples == MixSamples::k8 ? 2 : 4);
}

// Each lane's sample pair, as the words the interpolation multiplies (an 8-bit sample b as
// b * 256), out of a window per half of the block, the lanes' offsets from their half's
// window given: a byte shuffle picks each lane's bytes.
template <MixSamples kSamples>
KVT_AVX2 inline __m256i pairs_at(__m256i window, __m256i offset) {
    // The shuffle's control: the offset in each byte that takes a sample byte, plus that
    // byte's place after it; 0x80 zeroes the low byte of an 8-bit sample's word.
    __m256i control;
    if constexpr (kSamples == MixSamples::k8) {
        control = _mm256_add_epi32(
            _mm256_shuffle_epi8(
                offset, _mm256_setr_epi8(-128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128,
                                         12, -128, 12, -128, 0, -128, 0, -128, 4, -128, 4, -128, 8,
                                         -128, 8, -128, 12, -128, 12)),
            _mm256_set1_epi32(0x01800080));
    } else {
        control = _mm256_add_epi32(
            _mm256_shuffle_epi8(
                offset, _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0,
                                         0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12)),
            _mm256_set1_epi32(0x03020100));
    }
    return _mm256_shuffle_epi8(window, control);
}

// Each lane's sample pair for a whole block when every lane's bytes lie within 16 bytes of
// the least address of its half of the block: two 16-byte loads, one for each half's four
// lanes (pairs_at). A gather of eight lanes costs this processor family about three times as
// long, and a run at a few samples a frame or slower, as nearly all are, fits. False, with
// nothing read, when a lane lies further on (a fast run, or one that wrapped round its loop
// inside the block).
template <MixSamples kSamples>
KVT_AVX2 inline bool pairs_from_windows(const uint8_t* dram, __m256i address, __m256i& pair) {
    __m256i least = _mm256_min_epu32(address, _mm256_shuffle_epi32(address, 0xB1));
    least = _mm256_min_epu32(least, _mm256_shuffle_epi32(least, 0x4E));
    const __m256i offset = _mm256_sub_epi32(address, least);
    const __m256i beyond =
        _mm256_cmpgt_epi32(offset, _mm256_set1_epi32(window_last_offset(kSamples)));
    if (!_mm256_testz_si256(beyond, beyond)) return false;
    const auto* low =
        reinterpret_cast<const __m128i*>(dram + static_cast<uint32_t>(_mm256_cvtsi256_si32(least)));
    const auto* high = reinterpret_cast<const __m128i*>(
        dram + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(least, 1))));
    pair = pairs_at<kSamples>(_mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(low)),
                                                      _mm_loadu_si128(high), 1),
                              offset);
    return true;
}

// The interpolation of each lane's pair by its position's 9-bit fraction. The reference's
// s0 + (((s1 - s0) * frac) >> 9) is (s0 * (512 - frac) + s1 * frac) >> 9, as s0 * 512 is a
// multiple of 512 that the shift takes out whole: one multiply-add of the sample pair by the
// weight pair, 16 bits each (an 8-bit sample b as the word b * 256, which is its 16-bit
// value).
KVT_AVX2 inline __m256i interpolated(__m256i pair, __m256i pos) {
    const __m256i frac = _mm256_and_si256(pos, _mm256_set1_epi32(511));
    // 512 - frac in the low word, frac in the high one.
    const __m256i weights = _mm256_add_epi32(_mm256_mullo_epi32(frac, _mm256_set1_epi32(0xFFFF)),
                                             _mm256_set1_epi32(512));
    return _mm256_srai_epi32(_mm256_madd_epi16(pair, weights), 9);
}

// The interpolated samples at eight positions, of the lanes in `mask`.
template <MixSamples kSamples, bool kWhole>
KVT_AVX2 inline __m256i samples_at(const uint8_t* dram, __m256i pos, __m256i mask) {
    const int* base = reinterpret_cast<const int*>(dram);
    __m256i pair;
    if constexpr (kSamples != MixSamples::k8) {
        // Byte addresses: bits 19..18 of the word index pick the bank, bits 16..0 the word,
        // and the next word wraps inside the bank.
        const __m256i bank =
            _mm256_and_si256(_mm256_srli_epi32(pos, 9), _mm256_set1_epi32(0xC0000));
        const __m256i within =
            _mm256_and_si256(_mm256_srli_epi32(pos, 8), _mm256_set1_epi32(0x3FFFE));
        const __m256i b0 = _mm256_or_si256(bank, within);
        if constexpr (kSamples == MixSamples::k16) {
            // Short of a bank's last word the two words are the four bytes at b0.
            if (!kWhole || !pairs_from_windows<kSamples>(dram, b0, pair))
                pair = gather<kWhole>(base, b0, mask);
        } else {
            const __m256i b1 = _mm256_or_si256(
                bank, _mm256_and_si256(_mm256_add_epi32(within, _mm256_set1_epi32(2)),
                                       _mm256_set1_epi32(0x3FFFF)));
            pair = _mm256_blend_epi16(gather<kWhole>(base, b0, mask),
                                      _mm256_slli_epi32(gather<kWhole>(base, b1, mask), 16), 0xAA);
        }
    } else {
        const __m256i address = _mm256_srli_epi32(pos, 9);
        if (!kWhole || !pairs_from_windows<kSamples>(dram, address, pair)) {
            // The two bytes at the address into the high bytes of the two words.
            pair = _mm256_shuffle_epi8(
                gather<kWhole>(base, address, mask),
                _mm256_setr_epi8(-128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12,
                                 -128, 13, -128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9,
                                 -128, 12, -128, 13));
        }
    }
    return interpolated(pair, pos);
}

// The interpolated 8-bit samples of a whole block that fits in order (fits_in_order): one
// window from the least lane's address holds all of them. The least lane's position, `least`,
// is counted on in a scalar, so that its address needs no move out of a vector. On no loop
// the lanes' positions (kKept) are counted on too, and their addresses less the least one are
// their offsets into the window. Round a loop, where the lanes' positions would wrap, they
// are `lanes` on from the least one, and their fractions and offsets follow from its
// fraction.
template <bool kKept>
KVT_AVX2 inline __m256i samples_in_order(const uint8_t* dram, uint32_t least, __m256i lanes) {
    const __m256i window = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(dram + (least >> 9))));
    if constexpr (kKept) {
        const __m256i offset = _mm256_sub_epi32(
            _mm256_srli_epi32(lanes, 9), _mm256_set1_epi32(static_cast<int32_t>(least >> 9)));
        return interpolated(pairs_at<MixSamples::k8>(window, offset), lanes);
    }
    const __m256i pos =
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(least & 511)), lanes);
    return interpolated(pairs_at<MixSamples::k8>(window, _mm256_srli_epi32(pos, 9)), pos);
}

// The frames a block's lanes hold: in order, or paired (the two frames of each quarter of the
// sums' 16 values in the lanes of one half of the block, the first half holding frames 0, 1,
// 4 and 5), as the interleaving of the left and the right sums wants them. The lanes of a half
// then lie up to five steps apart instead of three, which a slow run's window test does not
// mind; a paired block's sums need no move of a value from one half to the other, which costs
// this processor family about three times an add (two such moves took a sixth of a steady
// block's time).
constexpr int32_t kInOrderFrames[8] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int32_t kPairedFrames[8] = {0, 1, 4, 5, 2, 3, 6, 7};
template <bool kPaired>
KVT_AVX2 inline __m256i lane_frames() {
    const int32_t* f = kPaired ? kPairedFrames : kInOrderFrames;
    return _mm256_setr_epi32(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
}

// The lanes that hold one of a block's first `frames` frames.
KVT_AVX2 inline __m256i lanes_before(size_t frames, __m256i lanes) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(frames)), lanes);
}

// Adds eight contributions, panned, to eight interleaved frames of sums: each contribution is
// multiplied by the left and the right pan gain, and the two products of each frame put side
// by side. The lanes past a run's last frame hold 0 and add nothing (kMixSlackFrames).
template <bool kPaired>
KVT_AVX2 inline void accumulate(int32_t* acc, __m256i c, __m256i left, __m256i right) {
    // Frames 0, 1, 4, 5 in the first half and 2, 3, 6, 7 in the second: one 64-bit
    // permutation, unless the lanes hold them so already.
    if constexpr (!kPaired) c = _mm256_permute4x64_epi64(c, 0xD8);
    const __m256i l = _mm256_srai_epi32(_mm256_mullo_epi32(c, left), 15);
    const __m256i r = _mm256_srai_epi32(_mm256_mullo_epi32(c, right), 15);
    __m256i* out = reinterpret_cast<__m256i*>(acc);
    _mm256_storeu_si256(out,
                        _mm256_add_epi32(_mm256_loadu_si256(out), _mm256_unpacklo_epi32(l, r)));
    _mm256_storeu_si256(out + 1,
                        _mm256_add_epi32(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi32(l, r)));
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

// The state of a run eight frames at a time.
struct Block {
    __m256i pos;
    __m256i posStep;
    __m256i volume;
    __m256i volumeStep;
    __m256i steadyMult;
    __m128i steadyShift;
    __m256i left;  // pan gains
    __m256i right;
    __m256i lo;
    __m256i hi;
    __m256i loopLast;  // the course's end less one, for a signed "greater than"
    __m256i loopLength;
    __m256i turn;
};

// Positions that reached the course's end moved back by its length. A lane crosses the end
// at most once between two calls (the loop is at least eight steps long), and positions, as
// they are or counted from the turn, lie within 2^30 either way, so the signed compare is the
// voice's own unsigned one.
template <bool kLoop>
KVT_AVX2 inline __m256i wrapped(__m256i pos, const Block& b) {
    if constexpr (!kLoop) return pos;
    return _mm256_sub_epi32(pos,
                            _mm256_and_si256(_mm256_cmpgt_epi32(pos, b.loopLast), b.loopLength));
}

// The lanes' positions `spread` on from `least`, round the course.
template <bool kLoop>
KVT_AVX2 inline __m256i positions_from(uint32_t least, __m256i spread, const Block& b) {
    return wrapped<kLoop>(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(least)), spread),
                          b);
}

// Where the positions sound. A bouncing run keeps them as distances from the turn, so that a
// point past it sounds as far before it: turn - |p|.
template <bool kBounce>
KVT_AVX2 inline __m256i sounding(__m256i pos, const Block& b) {
    if constexpr (!kBounce) return pos;
    return _mm256_sub_epi32(b.turn, _mm256_abs_epi32(pos));
}

// Eight interpolated samples, at the volume, into the sums; the volume moves on.
template <uint32_t kShape, bool kMeter, bool kPaired>
KVT_AVX2 inline void add_block(Block& b, int32_t* acc, __m256i s) {
    constexpr bool kRamp = shape_ramps(kShape);
    __m256i c;
    if constexpr (kRamp) {
        const __m256i index = _mm256_srli_epi32(b.volume, 9);
        const __m256i e = _mm256_and_si256(_mm256_srli_epi32(index, 8), _mm256_set1_epi32(15));
        const __m256i mult =
            _mm256_andnot_si256(_mm256_cmpeq_epi32(e, _mm256_setzero_si256()),
                                _mm256_add_epi32(_mm256_set1_epi32(256),
                                                 _mm256_and_si256(index, _mm256_set1_epi32(255))));
        c = _mm256_srav_epi32(_mm256_mullo_epi32(s, mult),
                              _mm256_sub_epi32(_mm256_set1_epi32(24), e));
        b.volume = _mm256_add_epi32(b.volume, b.volumeStep);
    } else {
        c = _mm256_sra_epi32(_mm256_mullo_epi32(s, b.steadyMult), b.steadyShift);
    }
    if constexpr (kMeter) {
        b.lo = _mm256_min_epi32(b.lo, c);
        b.hi = _mm256_max_epi32(b.hi, c);
    }
    accumulate<kPaired>(acc, c, b.left, b.right);
}

// The next eight frames (those of `mask`, all of them when kWhole) into the sums.
template <uint32_t kShape, bool kMeter, bool kPaired, bool kWhole>
KVT_AVX2 inline void mix_block(const uint8_t* dram, Block& b, int32_t* acc, __m256i mask) {
    constexpr bool kLoop = shape_course(kShape) != MixCourse::kOn;
    constexpr bool kBounce = shape_course(kShape) == MixCourse::kBounce;
    add_block<kShape, kMeter, kPaired>(
        b, acc, samples_at<shape_samples(kShape), kWhole>(dram, sounding<kBounce>(b.pos, b), mask));
    b.pos = wrapped<kLoop>(_mm256_add_epi32(b.pos, b.posStep), b);
}

// Whether the whole blocks of a run have their samples in one window from their least lane's
// address: an 8-bit run on no loop or round one forward, whose addresses rise with the lanes
// (in a looping run, in every block that does not wrap inside it) or, on no loop, fall with
// them, at most the window's last offset apart from the first lane to the last, seven steps
// on. The least address is the first lane's or, moving back, the last lane's. A processor of
// this family loads one window and spreads it over both halves faster than it puts two
// together or moves an address out of a vector.
// The most samples that lanes `steps` frames apart lie from each other, whatever the fraction
// they start at.
constexpr int64_t samples_spanned(int64_t steps, int32_t step) {
    return (511 + steps * (step < 0 ? -int64_t{step} : int64_t{step})) >> 9;
}

template <uint32_t kShape>
constexpr bool may_fit_in_order() {
    return shape_samples(kShape) == MixSamples::k8 && shape_course(kShape) != MixCourse::kBounce;
}
template <uint32_t kShape>
constexpr bool fits_in_order(int32_t step) {
    return may_fit_in_order<kShape>() && (shape_course(kShape) == MixCourse::kOn || step >= 0) &&
           samples_spanned(7, step) <= window_last_offset(MixSamples::k8);
}

// Whether a run's lanes are best paired: when the five steps between a half's first and last
// lane keep them inside a window, as the frames in order would be, or nearly so. (Where a
// block's lanes do not fit after all, it gathers them; either way gives the same sums.)
template <uint32_t kShape>
constexpr bool pairs_fit(int32_t step) {
    const int64_t span = samples_spanned(5, step);
    return (shape_samples(kShape) == MixSamples::k8 ? span : 2 * span) <=
           window_last_offset(shape_samples(kShape));
}

// A run's frames block by block, the lanes holding their frames paired (lane_frames) or in
// order, and in a run that fits in order (kInOrder) each block's samples taken from one window.
template <uint32_t kShape, bool kMeter, bool kPaired, bool kInOrder>
KVT_AVX2 void mix_blocks(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak) {
    const __m256i lanes = lane_frames<kPaired>();
    const ScalarGain steady = scalar_gain(run.volume);
    // The point the lanes' positions count from: the turn in a bouncing run (sounding).
    const uint32_t origin = shape_course(kShape) == MixCourse::kBounce ? run.turn : 0;
    Block b{
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(run.position - origin)),
                         _mm256_mullo_epi32(_mm256_set1_epi32(run.step), lanes)),
        _mm256_set1_epi32(static_cast<int32_t>(8u * static_cast<uint32_t>(run.step))),
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(run.volume)),
                         _mm256_mullo_epi32(_mm256_set1_epi32(run.rampStep), lanes)),
        _mm256_set1_epi32(static_cast<int32_t>(8u * static_cast<uint32_t>(run.rampStep))),
        _mm256_set1_epi32(steady.mult),
        _mm_cvtsi32_si128(static_cast<int32_t>(steady.shift)),
        _mm256_set1_epi32(run.left),
        _mm256_set1_epi32(run.right),
        _mm256_set1_epi32(kMeter ? peak->lo : 0),
        _mm256_set1_epi32(kMeter ? peak->hi : 0),
        _mm256_set1_epi32(static_cast<int32_t>(run.loopEnd - origin - 1)),
        _mm256_set1_epi32(static_cast<int32_t>(run.loopLength)),
        _mm256_set1_epi32(static_cast<int32_t>(run.turn)),
    };
    // The first block's lanes lie up to seven steps on from the run's start, which is short of
    // the course's end: each crosses it at most once.
    b.pos = wrapped<shape_course(kShape) != MixCourse::kOn>(b.pos, b);
    // A local copy: the sums' stores could otherwise change run.dram for the compiler.
    const uint8_t* const dram = run.dram;
    size_t f = 0;
    if constexpr (kInOrder) {
        // The least lane's position (the first's, or moving back the last's) counted on in a
        // scalar, round the loop as the lanes go (a run round a loop moves forward); round a
        // loop, the lanes' positions are needed only in a block that wraps, and in the last
        // one.
        constexpr bool kLoop = shape_course(kShape) != MixCourse::kOn;
        const uint32_t step = static_cast<uint32_t>(run.step);
        const uint32_t leastFrame = run.step < 0 ? 7 : 0;
        const __m256i spread = _mm256_mullo_epi32(
            _mm256_sub_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(leastFrame))),
            _mm256_set1_epi32(run.step));
        uint32_t least = run.position + leastFrame * step;
        for (; f + 8 <= frames; f += 8) {
            if (shape_course(kShape) == MixCourse::kForward && least + 7 * step >= run.loopEnd) {
                b.pos = positions_from<kLoop>(least, spread, b);
                mix_block<kShape, kMeter, kPaired, true>(dram, b, acc + 2 * f, lanes);
            } else if constexpr (kLoop) {
                add_block<kShape, kMeter, kPaired>(b, acc + 2 * f,
                                                   samples_in_order<false>(dram, least, spread));
            } else {
                add_block<kShape, kMeter, kPaired>(b, acc + 2 * f,
                                                   samples_in_order<true>(dram, least, b.pos));
                b.pos = _mm256_add_epi32(b.pos, b.posStep);
            }
            least += 8 * step;
            if (shape_course(kShape) == MixCourse::kForward && least >= run.loopEnd)
                least -= run.loopLength;
        }
        if constexpr (kLoop) b.pos = positions_from<kLoop>(least, spread, b);
        // A last block short of eight frames moving forward and not wrapping takes its samples
        // from the window too, all of whose bytes lie in memory: the lanes past the run, which
        // give 0 whatever they read, lie less than a window on.
        if (f < frames && run.step >= 0 && (!kLoop || least + 7 * step < run.loopEnd)) {
            const __m256i s = kLoop ? samples_in_order<false>(dram, least, spread)
                                    : samples_in_order<true>(dram, least, b.pos);
            add_block<kShape, kMeter, kPaired>(
                b, acc + 2 * f, _mm256_and_si256(s, lanes_before(frames - f, lanes)));
            f = frames;
        }
    } else {
        for (; f + 8 <= frames; f += 8)
            mix_block<kShape, kMeter, kPaired, true>(dram, b, acc + 2 * f, lanes);
    }
    if (f < frames) {
        // The last block holds fewer than eight frames: the others' lanes read nothing and
        // give 0.
        mix_block<kShape, kMeter, kPaired, false>(dram, b, acc + 2 * f,
                                                  lanes_before(frames - f, lanes));
    }
    if constexpr (kMeter) *peak = MixPeak{lowest(b.lo), highest(b.hi)};
}

template <uint32_t kShape, bool kMeter>
KVT_AVX2 void mix_frames_as(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak) {
    if constexpr (may_fit_in_order<kShape>()) {
        if (fits_in_order<kShape>(run.step))
            return mix_blocks<kShape, kMeter, true, true>(run, acc, frames, peak);
    }
    if (shape_samples(kShape) != MixSamples::k16AcrossBankEnd && pairs_fit<kShape>(run.step))
        return mix_blocks<kShape, kMeter, true, false>(run, acc, frames, peak);
    mix_blocks<kShape, kMeter, false, false>(run, acc, frames, peak);
}

template <uint32_t kShape>
struct Frames {
    KVT_AVX2 static void mix(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak) {
        peak ? mix_frames_as<kShape, true>(run, acc, frames, peak)
             : mix_frames_as<kShape, false>(run, acc, frames, peak);
    }
};

}  // namespace

extern const MixKernels kAvx2MixKernels;
const MixKernels kAvx2MixKernels = mix_kernel_set<Frames>("avx2");

}  // namespace kvt::gf1

#endif
