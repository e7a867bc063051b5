// polyphase_resampler.h - one stretch of the card's frames taken up to the sink's rate by a
// whole ratio of small numbers (resample_filter.h).
//
// Output frame k of the stretch is the filter's value at input time k * step / phases from
// the stretch's start, with silence before it; a frame is made once the inputs it reads have
// come. The end of the stretch (flush) reads silence after its last input and gives out what
// is left, so that the stretch makes round(inputs * phases / step) frames in all, halves up.
#ifndef KVT_AUDIO_POLYPHASE_RESAMPLER_H
#define KVT_AUDIO_POLYPHASE_RESAMPLER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/resample_filter.h"
#include "audio/resample_kernels.h"

namespace kvt::resample {

class PolyphaseResampler {
  public:
    // The filter must outlive the resampler.
    PolyphaseResampler(const PhaseFilter& filter, const ResampleKernels& kernels);

    // Takes interleaved stereo frames; writes the frames now ready to the start of out
    // (interleaved, out grown when it is too small, never shrunk) and gives their number.
    size_t process(const int16_t* stereo, size_t frames, std::vector<int16_t>& out);
    // Ends the stretch: writes the frames left to make as process() does. Nothing may follow.
    size_t flush(std::vector<int16_t>& out);

  private:
    void append(const int16_t* stereo, size_t frames);
    size_t make(uint64_t upTo, std::vector<int16_t>& out);

    const PhaseFilter& filter_;
    ResampleKernel kernel_;
    // The inputs from the window of the next output frame on, left and right apart: the
    // first held_ of each; the rest is room for the next block.
    std::vector<int16_t> left_;
    std::vector<int16_t> right_;
    size_t held_;
    uint64_t inputs_ = 0;  // taken so far
    uint64_t made_ = 0;    // output frames so far
    uint32_t phase_ = 0;   // of the next output frame past its window's centre, in 1 / phases
};

}  // namespace kvt::resample

#endif
