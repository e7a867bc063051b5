// gf1_mix_scalar.cpp - the mixer's inner loops, one frame at a time: the reference.
#include "hardware/gf1_mix_scalar.h"

namespace kvt::gf1 {

namespace {

template <bool kWide, bool kRamp, bool kMeter>
void mix_frames_as(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak) {
    uint32_t pos = run.position;
    uint32_t volume = run.volume;
    MixPeak p = kMeter ? *peak : MixPeak{};
    const ScalarGain steady = scalar_gain(run.volume);
    for (size_t f = 0; f < frames; ++f) {
        const ScalarGain g = kRamp ? scalar_gain(volume) : steady;
        const int32_t c = (scalar_sample<kWide>(run.dram, pos) * g.mult) >> g.shift;
        if constexpr (kMeter) {
            p.lo = c < p.lo ? c : p.lo;
            p.hi = c > p.hi ? c : p.hi;
        }
        acc[2 * f] += (c * run.left) >> 15;
        acc[2 * f + 1] += (c * run.right) >> 15;
        pos += static_cast<uint32_t>(run.step);
        if constexpr (kRamp) volume += static_cast<uint32_t>(run.rampStep);
    }
    if constexpr (kMeter) *peak = p;
}

template <bool kWide, bool kRamp>
void mix_frames(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak) {
    peak ? mix_frames_as<kWide, kRamp, true>(run, acc, frames, peak)
         : mix_frames_as<kWide, kRamp, false>(run, acc, frames, peak);
}

}  // namespace

const MixKernels kScalarMixKernels{"scalar", mix_frames<false, false>, mix_frames<true, false>,
                                   mix_frames<false, true>, mix_frames<true, true>};

}  // namespace kvt::gf1
