// audio_out.h - from the chip's output to a sink: resampling.
//
// The chip runs at 617,400 / n frames a second, and n changes whenever a program sets the
// number of active voices; sinks run at one fixed rate. Each stretch at one chip rate goes
// through its own resampler; when the rate changes, the old one is drained into the sink
// first, so no frame is lost. A stretch at the sink's own rate (14 voices at 44.1 kHz) needs
// no resampling and goes to the sink as the chip made it. Where the sink's rate is the chip's
// times a ratio of small whole numbers above 1 (n / 14 at 44.1 kHz: at most kMaxPhases
// phases), the stretch goes through the polyphase filter made for that ratio; any other rate
// through libsoxr. Both run single-threaded, take and give 16-bit samples, and round and
// saturate without dither, so the same input gives the same bytes.
#ifndef KVT_AUDIO_AUDIO_OUT_H
#define KVT_AUDIO_AUDIO_OUT_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "audio/audio_sink.h"
#include "audio/polyphase_resampler.h"
#include "audio/resample_filter.h"
#include "hardware/chip_timeline.h"

struct soxr;

namespace kvt {

struct SoxrLibrary;

class AudioOut final : public ChipFrameConsumer {
  public:
    explicit AudioOut(AudioSink& sink);
    ~AudioOut() override;
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    void consume(const int16_t* stereo, size_t frames, uint32_t activeVoices) override;
    // Drains the resampler into the sink (at the end of the output).
    void drain();

    // Frames handed to the sink so far.
    uint64_t frames_out() const { return framesOut_; }
    // True once the sink refused frames; nothing more is written then.
    bool failed() const { return failed_; }

  private:
    void start(uint32_t activeVoices);
    void process(const int16_t* in, size_t frames);
    void write(const int16_t* stereo, size_t frames);
    // Whether a resampled stretch is under way, by either resampler.
    bool stretch_open() const { return polyphase_ != nullptr || resampler_ != nullptr; }

    AudioSink& sink_;
    // The filters made so far, by their ratio (phases << 32 | step): each is designed once.
    std::map<uint64_t, resample::PhaseFilter> filters_;
    const SoxrLibrary* soxr_ = nullptr;  // opened with the first stretch that needs it
    soxr* resampler_ = nullptr;
    std::unique_ptr<resample::PolyphaseResampler> polyphase_;
    uint32_t voices_ = 0;
    std::vector<int16_t> out_;
    uint64_t framesOut_ = 0;
    bool failed_ = false;
};

}  // namespace kvt

#endif
