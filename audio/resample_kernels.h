// resample_kernels.h - the resampler's inner loop: output frames from the filter's phases.
//
// Output frame k of a run sits at phase (phase + k * step) mod phases between inputs; every
// `phases` steps the window over the inputs moves on by `step` frames, one frame at a time
// whenever the phase passes `phases`. Its left and right values are the sums of the window's
// products with the phase's coefficients (high and low parts apart), rounded to nearest and
// saturated to 16 bits. The portable loop defines the result; the others do the same integer
// sums several taps at once, which give the same values in any order, bit for bit. Which
// runs is chosen once, by what the processor offers.
#ifndef KVT_AUDIO_RESAMPLE_KERNELS_H
#define KVT_AUDIO_RESAMPLE_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/resample_filter.h"

namespace kvt::resample {

struct ResampleRun {
    const int16_t* left;   // the window of the first output frame starts here: kTaps inputs,
    const int16_t* right;  // and one more for each frame the window moves on
    const PhaseFilter* filter;
    uint32_t phase;  // of the first output frame
};

// Writes `frames` interleaved stereo frames to out.
using ResampleKernel = void (*)(const ResampleRun& run, int16_t* out, size_t frames);

struct ResampleKernels {
    const char* name;
    ResampleKernel run;
};

// One output value from the sums of its products: rounded and saturated.
inline int16_t resample_output(int32_t high, int32_t low) {
    constexpr int32_t kHalf = int32_t{1} << (kCoefficientBits - 1);
    const int32_t v = (high + ((low + kHalf) >> kLowBits)) >> (kCoefficientBits - kLowBits);
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// From one output frame to the next: the phase moves by the step, and the window on by a
// frame when the phase passes a whole input (at most once: the step is below the phases).
inline void next_frame(uint32_t phases, uint32_t step, uint32_t& phase, const int16_t*& left,
                       const int16_t*& right) {
    phase += step;
    if (phase >= phases) {
        phase -= phases;
        ++left;
        ++right;
    }
}

// The portable loop: the reference.
extern const ResampleKernels kScalarResampleKernels;
// Every kernel this processor can run, the portable one first.
std::vector<const ResampleKernels*> available_resample_kernels();
// The kernel the resampler uses: the widest the processor runs.
const ResampleKernels& resample_kernels();

}  // namespace kvt::resample

#endif
