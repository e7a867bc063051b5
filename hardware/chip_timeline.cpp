// chip_timeline.cpp - rendering the chip up to the machine's clock.
#include "hardware/chip_timeline.h"

#include <algorithm>

#include "hardware/timer_chips.h"

namespace kvt {

namespace {
// Frames go to the consumer in blocks of this size: as many as the chip holds.
constexpr size_t kBufferFrames = Gf1Chip::kMaxPendingFrames;
}  // namespace

ChipTimeline::ChipTimeline(Gf1Chip& chip, ChipFrameConsumer* consumer)
    : chip_(chip),
      consumer_(consumer),
      epochVoices_(chip.active_voices()),
      buffer_(2 * kBufferFrames) {
    nextFrameCount_ = next_frame_count();
}

uint64_t ChipTimeline::frames_due(uint64_t count) const {
    const uint64_t elapsed = count - epochCount_;
    return epochFrames_ + elapsed * gf1::kVoiceServiceRate /
                              (static_cast<uint64_t>(pc::kPitClockHz) * epochVoices_);
}

uint64_t ChipTimeline::next_frame_count() const {
    // The smallest count c with (c - epochCount_) * rate / (clock * voices) reaching the
    // next frame after the epoch's start.
    const uint64_t frame = frames_ + 1 - epochFrames_;
    const uint64_t perFrame = static_cast<uint64_t>(pc::kPitClockHz) * epochVoices_;
    return epochCount_ + (frame * perFrame + gf1::kVoiceServiceRate - 1) / gf1::kVoiceServiceRate;
}

void ChipTimeline::run_frames_to(uint64_t count) {
    if (chip_.active_voices() != epochVoices_) {
        // The last access changed the rate: what was made so far belongs to the old one.
        flush();
        epochCount_ = lastCount_;
        epochFrames_ = frames_;
        epochVoices_ = chip_.active_voices();
        nextFrameCount_ = next_frame_count();
    }
    lastCount_ = count;
    if (count < nextFrameCount_) return;
    // Mostly the machine comes at each frame's count: one frame is due, which the next
    // frame's count tells without the division.
    chip_.advance(1);
    ++frames_;
    if (chip_.pending_frames() == kBufferFrames) flush();
    nextFrameCount_ = next_frame_count();
    if (count < nextFrameCount_) return;
    const uint64_t due = frames_due(count);
    while (frames_ < due) {
        const size_t n = static_cast<size_t>(
            std::min<uint64_t>(due - frames_, kBufferFrames - chip_.pending_frames()));
        chip_.advance(n);
        frames_ += n;
        if (chip_.pending_frames() == kBufferFrames) flush();
    }
    nextFrameCount_ = next_frame_count();
}

void ChipTimeline::flush() {
    const size_t n = chip_.pending_frames();
    if (n == 0) return;
    if (consumer_ == nullptr) {
        chip_.take(nullptr);
        return;
    }
    chip_.take(buffer_.data());
    consumer_->consume(buffer_.data(), n, epochVoices_);
}

}  // namespace kvt
