// polyphase_resampler.cpp - the stretch's inputs kept in a window, its output frames made.
#include "audio/polyphase_resampler.h"

#include <algorithm>
#include <cstring>

namespace kvt::resample {

PolyphaseResampler::PolyphaseResampler(const PhaseFilter& filter, const ResampleKernels& kernels)
    : filter_(filter),
      kernel_(kernels.run),
      // Silence before the first input, as far back as the first frame's window reaches.
      left_(kTapsAhead - 1, 0),
      right_(kTapsAhead - 1, 0),
      held_(kTapsAhead - 1) {}

void PolyphaseResampler::append(const int16_t* stereo, size_t frames) {
    if (held_ + frames > left_.size()) {
        // Grown by half again at least, so that blocks of a steady size soon fit for good.
        const size_t size = std::max(held_ + frames, left_.size() + left_.size() / 2);
        left_.resize(size);
        right_.resize(size);
    }
    int16_t* __restrict left = left_.data() + held_;
    int16_t* __restrict right = right_.data() + held_;
    for (size_t f = 0; f < frames; ++f) {
        left[f] = stereo[2 * f];
        right[f] = stereo[2 * f + 1];
    }
    held_ += frames;
    inputs_ += frames;
}

size_t PolyphaseResampler::process(const int16_t* stereo, size_t frames,
                                   std::vector<int16_t>& out) {
    append(stereo, frames);
    // Frame k sits at input floor(k * step / phases) and is ready once the input kTapsAhead
    // after that has come.
    if (inputs_ <= kTapsAhead) return 0;
    const uint64_t last = inputs_ - kTapsAhead - 1;  // the latest index a frame may sit at
    // Frames at indices up to `last`: those with k * step / phases < last + 1.
    const uint64_t upTo = ((last + 1) * filter_.phases + filter_.step - 1) / filter_.step;
    return make(upTo, out);
}

size_t PolyphaseResampler::flush(std::vector<int16_t>& out) {
    const uint64_t total = (2 * inputs_ * filter_.phases + filter_.step) / (2 * filter_.step);
    // Silence after the last input, as far as the last frame's window reaches.
    const std::vector<int16_t> silence(2 * (kTapsAhead + 1), 0);
    append(silence.data(), kTapsAhead + 1);
    return make(total, out);
}

size_t PolyphaseResampler::make(uint64_t upTo, std::vector<int16_t>& out) {
    if (upTo <= made_) return 0;
    const size_t frames = static_cast<size_t>(upTo - made_);
    if (out.size() < 2 * frames) out.resize(2 * frames);
    kernel_(ResampleRun{left_.data(), right_.data(), &filter_, phase_}, out.data(), frames);
    // Where the window stands after them: the inputs before it are no longer needed.
    const uint64_t moved = (phase_ + frames * uint64_t{filter_.step});
    const size_t advance = static_cast<size_t>(moved / filter_.phases);
    phase_ = static_cast<uint32_t>(moved % filter_.phases);
    made_ = upTo;
    held_ -= advance;
    std::memmove(left_.data(), left_.data() + advance, held_ * sizeof(int16_t));
    std::memmove(right_.data(), right_.data() + advance, held_ * sizeof(int16_t));
    return frames;
}

}  // namespace kvt::resample
