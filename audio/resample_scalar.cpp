// resample_scalar.cpp - the resampler's inner loop, one product at a time: the reference.
#include "audio/resample_kernels.h"

namespace kvt::resample {

namespace {

// Computes each stereo frame from one phase's row of coefficients, keeping the high and low sums
// apart until resample_output joins them, so the low part still counts in the rounding.
void resample_frames(const ResampleRun& run, int16_t* out, size_t frames) {
    const PhaseFilter& f = *run.filter;
    const int16_t* left = run.left;
    const int16_t* right = run.right;
    uint32_t phase = run.phase;
    for (size_t k = 0; k < frames; ++k) {
        const int16_t* high = f.high.data() + phase * kTaps;
        const int16_t* low = f.low.data() + phase * kTaps;
        int32_t lh = 0, ll = 0, rh = 0, rl = 0;
        for (uint32_t j = 0; j < kTaps; ++j) {
            lh += left[j] * high[j];
            ll += left[j] * low[j];
            rh += right[j] * high[j];
            rl += right[j] * low[j];
        }
        out[2 * k] = resample_output(lh, ll);
        out[2 * k + 1] = resample_output(rh, rl);
        // With phases 3 and step 2 from phase 0, the phases run 0, 2, 1, 0, and the window moves
        // after the second and third frames.
        next_frame(f.phases, f.step, phase, left, right);
    }
}

}  // namespace

const ResampleKernels kScalarResampleKernels{"scalar", resample_frames};

}  // namespace kvt::resample
