// audio_out.cpp - resampling the chip's output into the sink.
#include "audio/audio_out.h"

#include <numeric>
#include <stdexcept>
#include <string>

#include "audio/soxr_library.h"
#include "gus/registers.h"

namespace kvt {

AudioOut::AudioOut(AudioSink& sink) : sink_(sink) {}

AudioOut::~AudioOut() {
    if (resampler_ != nullptr) soxr_->destroy(resampler_);
}

void AudioOut::start(uint32_t activeVoices) {
    drain();
    voices_ = activeVoices;
    const uint64_t out = uint64_t{sink_.rate()} * activeVoices;
    const uint64_t common = std::gcd(out, uint64_t{gf1::kVoiceServiceRate});
    const uint64_t phases = out / common;
    const uint64_t step = gf1::kVoiceServiceRate / common;
    if (phases > step && phases <= resample::kMaxPhases) {
        const uint64_t key = phases << 32 | step;
        auto found = filters_.find(key);
        if (found == filters_.end())
            found = filters_
                        .emplace(key, resample::design_filter(static_cast<uint32_t>(phases),
                                                              static_cast<uint32_t>(step)))
                        .first;
        polyphase_ = std::make_unique<resample::PolyphaseResampler>(found->second,
                                                                    resample::resample_kernels());
        return;
    }
    std::string why;
    soxr_ = soxr_library(why);
    if (soxr_ == nullptr) throw std::runtime_error("resampler: " + why);
    const double inRate = static_cast<double>(gf1::kVoiceServiceRate) / activeVoices;
    // 16-bit in and out, undithered: the resampler converts, rounds and saturates, which
    // saves a pass over the samples each way.
    soxr_io_spec_t io = soxr_->io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_->quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_->runtime_spec(1);
    soxr_error_t error = nullptr;
    resampler_ = soxr_->create(inRate, sink_.rate(), 2, &error, &io, &quality, &runtime);
    if (resampler_ == nullptr) throw std::runtime_error(std::string("resampler: ") + error);
}

void AudioOut::consume(const int16_t* stereo, size_t frames, uint32_t activeVoices) {
    if (failed_) return;
    if (static_cast<uint64_t>(sink_.rate()) * activeVoices == gf1::kVoiceServiceRate) {
        // The chip already runs at the sink's rate (14 voices at 44.1 kHz): its frames go
        // through as they are, after what an earlier stretch left in the resampler.
        drain();
        voices_ = activeVoices;
        write(stereo, frames);
        return;
    }
    if (!stretch_open() || activeVoices != voices_) start(activeVoices);
    process(stereo, frames);
}

void AudioOut::process(const int16_t* in, size_t frames) {
    if (polyphase_ != nullptr) {
        write(out_.data(),
              in == nullptr ? polyphase_->flush(out_) : polyphase_->process(in, frames, out_));
        return;
    }
    // Room for the frames at the new rate plus the filter's backlog.
    const size_t room = static_cast<size_t>(static_cast<double>(frames) * sink_.rate() * voices_ /
                                            gf1::kVoiceServiceRate) +
                        1024;
    out_.resize(2 * room);
    for (;;) {
        size_t used = 0;
        size_t made = 0;
        // A null input tells the resampler the stretch has ended: it gives out its backlog.
        soxr_->process(resampler_, in, frames, &used, out_.data(), room, &made);
        write(out_.data(), made);
        if (in == nullptr) {
            if (made == 0) break;
            continue;
        }
        in += 2 * used;
        frames -= used;
        if (frames == 0 || (used == 0 && made == 0)) break;
    }
}

void AudioOut::write(const int16_t* stereo, size_t frames) {
    if (frames == 0 || failed_) return;
    if (!sink_.write(stereo, frames)) {
        failed_ = true;
        return;
    }
    framesOut_ += frames;
}

void AudioOut::drain() {
    if (!stretch_open()) return;
    if (!failed_) process(nullptr, 0);
    polyphase_.reset();
    if (resampler_ != nullptr) soxr_->destroy(resampler_);
    resampler_ = nullptr;
}

}  // namespace kvt
