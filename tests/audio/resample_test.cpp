// resample_test.cpp - the polyphase resampler: every kernel gives the portable loop's frames,
// a stretch makes as many frames as its ratio says, and the filter passes tones at unity and
// removes their images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "audio/audio_out.h"
#include "audio/polyphase_resampler.h"
#include "audio/resample_filter.h"
#include "audio/resample_kernels.h"
#include "gus/registers.h"

namespace kvt::resample {
namespace {

constexpr uint32_t kCardRate = gf1::kVoiceServiceRate;

// The ratio of 44.1 kHz to the card's rate with n voices: n / 14, reduced.
PhaseFilter filter_for(uint32_t voices) {
    const uint32_t common = std::gcd(voices, 14u);
    return design_filter(voices / common, 14 / common);
}

// A stretch fed in blocks of the given sizes (cycled) and flushed.
std::vector<int16_t> resample(const PhaseFilter& f, const ResampleKernels& kernels,
                              const std::vector<int16_t>& in, const std::vector<size_t>& blocks) {
    PolyphaseResampler r(f, kernels);
    std::vector<int16_t> out;
    std::vector<int16_t> made;
    auto keep = [&](size_t frames) {
        out.insert(out.end(), made.begin(), made.begin() + 2 * frames);
    };
    size_t at = 0;
    for (size_t b = 0; at < in.size() / 2; ++b) {
        const size_t frames = std::min(blocks[b % blocks.size()], in.size() / 2 - at);
        keep(r.process(in.data() + 2 * at, frames, made));
        at += frames;
    }
    keep(r.flush(made));
    return out;
}

TEST(Resampler, EveryKernelGivesThePortableLoopsFrames) {
    const std::vector<const ResampleKernels*> sets = available_resample_kernels();
    ASSERT_EQ(sets.front(), &kScalarResampleKernels);
    std::mt19937 rng(13);
    for (uint32_t voices = 15; voices <= 32; ++voices) {
        const PhaseFilter f = filter_for(voices);
        // Full-scale noise (the extremes included) and a short stretch, shorter than the
        // filter, where start and end meet.
        for (size_t frames : {size_t{3001}, size_t{37}}) {
            std::vector<int16_t> in(2 * frames);
            for (int16_t& s : in) s = static_cast<int16_t>(rng());
            in[0] = -32768;
            in[3] = 32767;
            const std::vector<int16_t> want = resample(f, kScalarResampleKernels, in, {1});
            for (const ResampleKernels* set : sets) {
                const std::vector<size_t> blocks{1, 7, 255, 3, 1024, 13};
                EXPECT_EQ(resample(f, *set, in, blocks), want)
                    << set->name << " n " << voices << " frames " << frames;
            }
        }
    }
}

// The inputs that drive a kernel's partial sums furthest without saturating the output:
// every tap away from the centre at full scale with its coefficient's sign (left) or against
// it (right), the centre's taps 0, for each phase in turn. Their sum is a sixth of full scale
// or so, but a kernel that adds its lanes before taking their high bits apart wraps there.
TEST(Resampler, EveryKernelKeepsItsSumsAtFullScaleInputs) {
    const std::vector<const ResampleKernels*> sets = available_resample_kernels();
    for (uint32_t voices = 15; voices <= 32; ++voices) {
        const PhaseFilter f = filter_for(voices);
        for (uint32_t p = 0; p < f.phases; ++p) {
            std::vector<int16_t> left(kTaps), right(kTaps);
            for (uint32_t j = 0; j < kTaps; ++j) {
                if (j >= kWideFirst && j < kWideEnd) continue;
                const bool positive = f.narrow[p * kTaps + j] >= 0;
                left[j] = positive ? 32767 : -32768;
                right[j] = positive ? -32768 : 32767;
            }
            const ResampleRun run{left.data(), right.data(), &f, p};
            int16_t want[2];
            kScalarResampleKernels.run(run, want, 1);
            ASSERT_GT(want[0], 2048);
            ASSERT_LT(want[1], -2048);
            for (const ResampleKernels* set : sets) {
                int16_t got[2];
                set->run(run, got, 1);
                EXPECT_EQ(got[0], want[0]) << set->name << " n " << voices << " phase " << p;
                EXPECT_EQ(got[1], want[1]) << set->name << " n " << voices << " phase " << p;
            }
        }
    }
}

TEST(Resampler, AStretchMakesItsFramesRoundedHalfUp) {
    for (uint32_t voices : {15u, 21u, 28u, 32u}) {
        const PhaseFilter f = filter_for(voices);
        for (size_t frames : {size_t{0}, size_t{1}, size_t{7}, size_t{13}, size_t{1001}}) {
            const std::vector<int16_t> in(2 * frames, 100);
            const size_t want = (2 * frames * voices + 14) / 28;
            EXPECT_EQ(resample(f, kScalarResampleKernels, in, {5}).size(), 2 * want)
                << "n " << voices << " frames " << frames;
        }
    }
}

// The amplitude of the frequency bin `bin` of x (one channel of interleaved frames), as a
// fraction of full scale; the signal holds whole periods, so no window is needed.
double amplitude_at(const std::vector<int16_t>& x, size_t start, size_t length, double bin) {
    double re = 0.0, im = 0.0;
    for (size_t k = 0; k < length; ++k) {
        const double a = 2.0 * std::numbers::pi * bin * static_cast<double>(k) / length;
        re += x[2 * (start + k)] * std::cos(a);
        im += x[2 * (start + k)] * std::sin(a);
    }
    return 2.0 * std::hypot(re, im) / length / 32768.0;
}

TEST(Resampler, PassesDcAndTonesAtUnityAndRemovesTheirImages) {
    for (uint32_t voices : {15u, 16u, 21u, 28u, 31u, 32u}) {
        const PhaseFilter f = filter_for(voices);
        const double ratio = static_cast<double>(f.phases) / f.step;
        // A constant comes out as it went in, where the filter's window lies inside it.
        const std::vector<int16_t> dc(2 * 2000, -12345);
        const std::vector<int16_t> flat = resample(f, kScalarResampleKernels, dc, {999});
        const size_t edge = static_cast<size_t>(kTaps * ratio);
        for (size_t k = 2 * edge; k < flat.size() - 2 * edge; ++k)
            ASSERT_EQ(flat[k], -12345) << "n " << voices << " at " << k;
        // Tones at bins of the output's analysis length; their images at the input rate's
        // bin less theirs (folded at the output's Nyquist frequency).
        const size_t length = 4096 * f.phases;
        const double inputBins = static_cast<double>(length) / ratio;
        for (double fraction : {0.2, 0.44}) {  // of the input's rate
            const double bin = std::round(fraction * inputBins);
            std::vector<int16_t> in(2 * static_cast<size_t>(inputBins + 400));
            for (size_t k = 0; k < in.size() / 2; ++k) {
                const double phase =
                    2.0 * std::numbers::pi * bin * static_cast<double>(k) / inputBins;
                in[2 * k] = in[2 * k + 1] =
                    static_cast<int16_t>(std::lround(16384.0 * std::sin(phase)));
            }
            const std::vector<int16_t> out = resample(f, kScalarResampleKernels, in, {4096});
            const size_t start = edge;
            EXPECT_NEAR(amplitude_at(out, start, length, bin), 0.5, 0.5 * 0.0012)
                << "n " << voices << " tone " << fraction;
            double image = inputBins - bin;
            if (image > length / 2.0) image = length - image;
            const double level = 20.0 * std::log10(amplitude_at(out, start, length, image) / 0.5);
            EXPECT_LT(level, -90.0) << "n " << voices << " tone " << fraction;
        }
    }
}

}  // namespace
}  // namespace kvt::resample

namespace kvt {
namespace {

class CaptureSink final : public AudioSink {
  public:
    uint32_t rate() const override { return 44100; }
    bool write(const int16_t* stereo, size_t frames) override {
        frames_.insert(frames_.end(), stereo, stereo + 2 * frames);
        return true;
    }
    bool finish() override { return true; }
    void abandon() noexcept override {}
    const std::string& error() const override { return error_; }
    const std::vector<int16_t>& frames() const { return frames_; }

  private:
    std::vector<int16_t> frames_;
    std::string error_;
};

TEST(AudioOut, EachStretchMakesItsRoundedShareAndFourteenVoicesPassThrough) {
    CaptureSink sink;
    AudioOut out(sink);
    std::vector<int16_t> block(2 * 333);
    for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<int16_t>(k * 97);
    // Stretches of 32, 14, 21 and 32 voices again, in blocks of 333 frames.
    const std::vector<std::pair<uint32_t, int>> stretches{{32, 3}, {14, 2}, {21, 1}, {32, 5}};
    size_t want = 0;
    size_t passedAt = 0;
    for (const auto& [voices, blocks] : stretches) {
        if (voices == 14) passedAt = want;
        for (int b = 0; b < blocks; ++b) out.consume(block.data(), 333, voices);
        want += (2 * 333 * blocks * voices + 14) / 28;
    }
    out.drain();
    EXPECT_EQ(out.frames_out(), want);
    ASSERT_EQ(sink.frames().size(), 2 * want);
    const std::vector<int16_t> passed(sink.frames().begin() + 2 * passedAt,
                                      sink.frames().begin() + 2 * passedAt + block.size());
    EXPECT_EQ(passed, block);
}

}  // namespace
}  // namespace kvt
