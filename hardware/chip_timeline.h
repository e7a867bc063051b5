// chip_timeline.h - keeps the GF1 in step with the machine's clock of timer counts.
//
// The chip produces 617,400 / n frames a second (n = active voices) while the clock counts
// 1,193,182 a second. run_to(count) lets every frame pass that is due by then (the chip mixes
// them when they are looked at or taken), so a register read sees the chip as it is at that
// moment: a program that polls for the end of a volume
// ramp sees it end after the ramp's real duration. A change of the voice count starts a new
// epoch at the moment it was made; frames are counted from the epoch, so no rounding error
// builds up. Frames go to the consumer in blocks, each with the rate it was made at.
#ifndef KVT_HARDWARE_CHIP_TIMELINE_H
#define KVT_HARDWARE_CHIP_TIMELINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hardware/gf1_chip.h"

namespace kvt {

// Takes the chip's output: interleaved 16-bit stereo frames made with `activeVoices` voices
// (at 617,400 / activeVoices frames a second).
class ChipFrameConsumer {
  public:
    virtual ~ChipFrameConsumer() = default;
    virtual void consume(const int16_t* stereo, size_t frames, uint32_t activeVoices) = 0;
};

class ChipTimeline {
  public:
    // consumer may be null: the frames are rendered (the chip must move) and dropped.
    ChipTimeline(Gf1Chip& chip, ChipFrameConsumer* consumer);

    void set_consumer(ChipFrameConsumer* consumer) { consumer_ = consumer; }

    // Renders the frames due at `count` (timer counts since the machine started; never
    // earlier than the last call). Comes at accesses to the card: with no frame due and the
    // voice count as it was, it only compares. A new voice count takes effect from the count
    // of the last call, so a machine makes one at the access that changes it.
    void run_to(uint64_t count) {
        if (!quiet_at(count)) run_frames_to(count);
    }
    // run_to's test: true (and the count noted) when no frame is due at `count` and the voice
    // count is as it was, so that nothing else needs to happen.
    bool quiet_at(uint64_t count) {
        if (count >= nextFrameCount_ || chip_.active_voices() != epochVoices_) return false;
        lastCount_ = count;
        return true;
    }
    // Hands the frames rendered so far to the consumer.
    void flush();
    // Forgets the frames rendered but not yet handed on.
    void drop() { chip_.take(nullptr); }

    uint64_t frames_rendered() const { return frames_; }
    // The first count at which a frame falls due, as long as the voice count stays as it
    // is (voices_unchanged()).
    uint64_t next_frame_at() const { return nextFrameCount_; }
    bool voices_unchanged() const { return chip_.active_voices() == epochVoices_; }
    // The number of frames that are due at `count` under the current voice count.
    uint64_t frames_due(uint64_t count) const;

  private:
    void run_frames_to(uint64_t count);
    // The first count at which the next frame is due (frames_due(count) > frames_).
    uint64_t next_frame_count() const;

    Gf1Chip& chip_;
    ChipFrameConsumer* consumer_;
    uint64_t epochCount_ = 0;
    uint64_t epochFrames_ = 0;
    uint32_t epochVoices_;
    uint64_t lastCount_ = 0;
    uint64_t frames_ = 0;
    // run_to comes at every access to the card, mostly with no frame due: this saves the
    // division then.
    uint64_t nextFrameCount_ = 0;
    std::vector<int16_t> buffer_;
};

}  // namespace kvt

#endif
