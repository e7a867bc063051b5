// song_render_test.cpp - a song played through the entry points on the virtual PC and
// recorded to a file: when its first note starts, at what pitch, and that renders repeat.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/player.h"
#include "tests/support/scratch_dir.h"
#include "tests/virtualpc/test_song.h"
#include "virtualpc/virtual_pc.h"

namespace kvt::testing {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kFirstInterval = 65536;  // the timer's first interval after installation
constexpr uint64_t kTick125 = 2983615 / 125;

struct Render {
    uint64_t playedAt = 0;  // virtual time when player_play returned
    std::vector<int16_t> frames;
};

std::vector<int16_t> read_wav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path;
    if (f == nullptr) return {};
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, static_cast<int>(kRate));
    std::vector<int16_t> out(static_cast<size_t>(info.frames) * 2);
    sf_readf_short(f, out.data(), info.frames);
    sf_close(f);
    return out;
}

Render render_song(std::vector<uint8_t> image, const std::string& path, double seconds) {
    VirtualPcOptions o;
    o.sound = SoundOut::File;
    o.outputPath = path;
    o.sampleRate = kRate;
    o.environment = std::vector<std::string>{"PATH=/bin"};
    Render r;
    {
        VirtualPc pc(o);
        pc.attach();
        alignas(8) static uint8_t work[PLAYER_WORK_AREA_SIZE];
        EXPECT_EQ(player_init(0, work, 65536, image.data()), 1u);
        player_play(0);
        r.playedAt = pc.now();
        pc.advance(static_cast<uint64_t>(seconds * VirtualPc::kCountsPerSecond));
        player_stop();
        EXPECT_TRUE(pc.finish()) << pc.error();
    }
    r.frames = read_wav(path);
    return r;
}

size_t first_sound(const std::vector<int16_t>& frames) {
    for (size_t i = 0; i < frames.size(); ++i)
        if (std::abs(frames[i]) > 64) return i / 2;
    return frames.size() / 2;
}

TEST(SongRender, FirstNoteSoundsOneTickAfterTheTickThatReadItsRow) {
    struct Case {
        uint32_t channels;
        uint32_t row;
    };
    // 20 channels change the card's frame rate when the song starts: the note must still come
    // at its time in the recording.
    for (const Case& c : {Case{1, 0}, Case{4, 1}, Case{10, 0}, Case{20, 1}}) {
        const test::ScratchDir scratch;
        const std::string path = scratch.file("first_note.wav");
        const Render r = render_song(tone_song(c.channels, c.row), path, 1.0);
        // The first interrupt computes the first tick, which reads row 0; a row is `speed`
        // (6) ticks; the card receives the row's notes at the tick after the one that read it.
        const uint64_t readAt = r.playedAt + kFirstInterval + 6 * c.row * kTick125;
        const double expected =
            static_cast<double>(readAt + kTick125) / VirtualPc::kCountsPerSecond;
        const double heard = static_cast<double>(first_sound(r.frames)) / kRate;
        EXPECT_NEAR(heard, expected, 0.002) << c.channels << " channels, row " << c.row;
        EXPECT_GT(heard, expected - kTick125 / 2.0 / VirtualPc::kCountsPerSecond);
    }
}

TEST(SongRender, NoteFortyNinePlaysTheSampleAtItsRate) {
    const test::ScratchDir scratch;
    const std::string path = scratch.file("pitch.wav");
    const Render r = render_song(tone_song(1), path, 1.5);
    const size_t from = first_sound(r.frames) + kRate / 10;
    const size_t frames = kRate;  // one second of the tone
    ASSERT_LT(from + frames, r.frames.size() / 2);
    int crossings = 0;
    for (size_t i = from + 1; i < from + frames; ++i)
        crossings += r.frames[2 * (i - 1)] < 0 && r.frames[2 * i] >= 0;
    // 8,363 Hz through a 32-sample period, within the card's frequency resolution.
    EXPECT_NEAR(crossings, 8363.0 / kTonePeriod, 8363.0 / kTonePeriod * 0.01);
}

TEST(SongRender, TwoRendersOfASongAreTheSameBytes) {
    const test::ScratchDir scratch;
    const std::string a = scratch.file("render_a.wav");
    const std::string b = scratch.file("render_b.wav");
    render_song(tone_song(10, 2), a, 0.7);
    render_song(tone_song(10, 2), b, 0.7);
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    const std::vector<char> da{std::istreambuf_iterator<char>(fa), {}};
    const std::vector<char> db{std::istreambuf_iterator<char>(fb), {}};
    EXPECT_GT(da.size(), 44u + 0.7 * kRate * 4 - 100);
    EXPECT_TRUE(da == db);
}

TEST(SongRender, TimerInterruptsNestInsideATickThatRunsLong) {
    // With intervals of at most 256 counts, a tick that programs ten voices and waits for
    // their silence ramps outlasts several intervals: those interrupts come inside it.
    VirtualPcOptions o;
    o.sound = SoundOut::None;
    o.environment = std::vector<std::string>{};
    VirtualPc pc(o);
    pc.attach();
    uint64_t nested = 0;
    pc.on_irq0_return([&](uint32_t depth) { nested += depth > 0; });
    std::vector<uint8_t> image = tone_song(10);
    alignas(8) static uint8_t work[PLAYER_WORK_AREA_SIZE];
    ASSERT_EQ(player_init(0, work, 256, image.data()), 1u);
    player_play(0);
    pc.advance(VirtualPc::kCountsPerSecond / 2);
    EXPECT_GT(nested, 0u);
    // The song went on: its row moved past the first ones.
    EXPECT_GE(player_get_position() & 0xFF, 3);
    player_stop();
    // Chaining kept the BIOS clock at its rate throughout.
    EXPECT_NEAR(static_cast<double>(pc.bios_timer_ticks()), static_cast<double>(pc.now()) / 65536,
                1.0);
}

}  // namespace
}  // namespace kvt::testing
