// file_sink_test.cpp - a WAV recording never wraps its 32-bit sizes: one that may pass 4 GiB
// of sound is an RF64 file, an ordinary one a plain WAV, and one of unknown length stops with
// an error before the limit.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_sink.h"
#include "audio/wav_size.h"
#include "tests/robustness/scratch_dir.h"

namespace kvt {
namespace {

constexpr uint64_t kFourGiBOfFrames = (uint64_t{1} << 32) / 4;

std::string first_four_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return std::string(magic, 4);
}

TEST(FileSink, TheContainerFollowsTheLongestTheRecordingCanBe) {
    const struct {
        uint64_t expected_frames;
        const char* magic;
    } cases[] = {{0, "RIFF"}, {44100 * 60, "RIFF"}, {kFourGiBOfFrames, "RF64"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected_frames);
        test::ScratchDir dir;
        const std::string path = (dir.path() / "out.wav").string();
        auto sink = open_file_sink(path, 44100, c.expected_frames);
        const std::vector<int16_t> frames(2 * 100, 1000);
        ASSERT_TRUE(sink->write(frames.data(), 100));
        ASSERT_TRUE(sink->finish()) << sink->error();
        EXPECT_EQ(first_four_bytes(path), c.magic);
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(info.frames, 100);
        sf_close(f);
    }
    EXPECT_TRUE(wav_data_fits(kWavDataLimit));
    EXPECT_FALSE(wav_data_fits(kFourGiBOfFrames * 4 - 44));
}

TEST(FileSink, AWavOfUnknownLengthStopsBeforeItWouldPassFourGiB) {
    test::ScratchDir dir;
    const std::string path = (dir.path() / "out.wav").string();
    auto sink = open_file_sink(path, 44100);
    const std::vector<int16_t> frames(2 * 100, 1000);
    ASSERT_TRUE(sink->write(frames.data(), 100));
    // Refused by its count alone: the frames beyond the first 100 are never read.
    EXPECT_FALSE(sink->write(frames.data(), kWavDataLimit / 4));
    EXPECT_NE(sink->error().find(path + ": the recording passes 4 GiB"), std::string::npos)
        << sink->error();
    EXPECT_NE(sink->error().find(".flac"), std::string::npos);
    EXPECT_FALSE(sink->finish());
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace kvt
