// gf1_mix_scalar.cpp - the mixer's inner loops, one frame at a time: the reference.
#include "hardware/gf1_mix_scalar.h"

namespace kvt::gf1 {

namespace {

template <uint32_t kShape, bool kMeter>
void mix_frames_as(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak) {
    constexpr bool kWide = shape_samples(kShape) != MixSamples::k8;
    constexpr bool kRamp = shape_ramps(kShape);
    constexpr bool kLoop = shape_course(kShape) != MixCourse::kOn;
    constexpr bool kBounce = shape_course(kShape) == MixCourse::kBounce;
    uint32_t pos = run.position;
    uint32_t volume = run.volume;
    MixPeak p = kMeter ? *peak : MixPeak{};
    const ScalarGain steady = scalar_gain(run.volume);
    for (size_t f = 0; f < frames; ++f) {
        const ScalarGain g = kRamp ? scalar_gain(volume) : steady;
        // pos itself is not folded, only the position read: with turn 1000, pos 1003 reads at 997.
        const uint32_t at = kBounce && pos >= run.turn ? 2 * run.turn - pos : pos;
        // At the top index, 4095, mult 511 and shift 9 take -32768 to -32704, so this product and
        // the pan products below, with gains up to 32768, fit in 32 bits.
        const int32_t c = (scalar_sample<kWide>(run.dram, at) * g.mult) >> g.shift;
        if constexpr (kMeter) {
            p.lo = c < p.lo ? c : p.lo;
            p.hi = c > p.hi ? c : p.hi;
        }
        acc[2 * f] += (c * run.left) >> 15;
        acc[2 * f + 1] += (c * run.right) >> 15;
        // A negative step moves pos back through unsigned wraparound.
        pos += static_cast<uint32_t>(run.step);
        // One subtraction is enough, as loopLength is at least eight steps: with loopEnd 5000 and
        // loopLength 4000, 5010 becomes 1010.
        if constexpr (kLoop) pos -= pos >= run.loopEnd ? run.loopLength : 0;
        if constexpr (kRamp) volume += static_cast<uint32_t>(run.rampStep);
    }
    if constexpr (kMeter) *peak = p;
}

template <uint32_t kShape>
struct Frames {
    static void mix(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak) {
        // The null test is made once here, so the frame loop carries none.
        peak ? mix_frames_as<kShape, true>(run, acc, frames, peak)
             : mix_frames_as<kShape, false>(run, acc, frames, peak);
    }
};

}  // namespace

const MixKernels kScalarMixKernels = mix_kernel_set<Frames>("scalar");

}  // namespace kvt::gf1
