// gf1_mix_scalar.cpp - the mixer's inner loops, one frame at a time: the reference.
#include "hardware/gf1_mix_scalar.h"

namespace kvt::gf1 {

namespace {

template <uint32_t kShape, bool kMeter>
void mix_frames_as(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak) {
    constexpr bool kWide = (kShape & kMixWide) != 0;
    constexpr bool kRamp = (kShape & kMixRamp) != 0;
    constexpr bool kLoop = (kShape & (kMixLoop | kMixBounce)) != 0;
    constexpr bool kBounce = (kShape & kMixBounce) != 0;
    uint32_t pos = run.position;
    uint32_t volume = run.volume;
    MixPeak p = kMeter ? *peak : MixPeak{};
    const ScalarGain steady = scalar_gain(run.volume);
    for (size_t f = 0; f < frames; ++f) {
        const ScalarGain g = kRamp ? scalar_gain(volume) : steady;
        const uint32_t at = kBounce && pos >= run.turn ? 2 * run.turn - pos : pos;
        const int32_t c = (scalar_sample<kWide>(run.dram, at) * g.mult) >> g.shift;
        if constexpr (kMeter) {
            p.lo = c < p.lo ? c : p.lo;
            p.hi = c > p.hi ? c : p.hi;
        }
        acc[2 * f] += (c * run.left) >> 15;
        acc[2 * f + 1] += (c * run.right) >> 15;
        pos += static_cast<uint32_t>(run.step);
        if constexpr (kLoop) pos -= pos >= run.loopEnd ? run.loopLength : 0;
        if constexpr (kRamp) volume += static_cast<uint32_t>(run.rampStep);
    }
    if constexpr (kMeter) *peak = p;
}

template <uint32_t kShape>
void mix_frames(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak) {
    peak ? mix_frames_as<kShape, true>(run, acc, frames, peak)
         : mix_frames_as<kShape, false>(run, acc, frames, peak);
}

}  // namespace

const MixKernels kScalarMixKernels{
    "scalar",
    {mix_frames<0>, mix_frames<1>, mix_frames<2>, mix_frames<3>, mix_frames<4>, mix_frames<5>,
     mix_frames<6>, mix_frames<7>, mix_frames<8>, mix_frames<9>, mix_frames<10>, mix_frames<11>}};

}  // namespace kvt::gf1
