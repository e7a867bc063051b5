// channel_output_test.cpp - the channel output through whole ticks: the volume chain, both
// envelopes with sustain, loop and release, fade-out, auto-vibrato and its sweep, the card
// values, and a channel without an instrument record.
#include "player/channel_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/player/song_fixture.h"

namespace kvt::test {
namespace {

// One channel, one instrument at full sample volume; note 49 on row 0, and a key-off on
// `releaseRow` when it is not negative.
Song output_song(const SongInstrument& ins, int releaseRow = -1) {
    Song song = basic_song(1, 1, 64);
    SongSample sample = song.instruments[0].samples[0];
    sample.volume = 64;
    song.instruments[0] = ins;
    // A test that brings its own sample keeps it; the others get the fixture's sample, raised to
    // full volume.
    if (song.instruments[0].samples.empty()) song.instruments[0].samples.push_back(sample);
    put(song, 0, 0, Ev(0).note(49, 1));
    // Note 97 is the key-off.
    if (releaseRow >= 0) put(song, 0, static_cast<uint32_t>(releaseRow), Ev(0).note(97));
    return song;
}

// Expected card volumes are read from the player's own table, so the tests check which entry is
// chosen and not the numbers in it.
uint16_t volume_entry(uint32_t i) {
    return work_area().volumeTable[i];
}

TEST(ChannelOutput, VolumeChain) {
    // The entry is volume * global * master / 1024: three times 64 gives 256, and 48 * 64 * 32
    // gives 96. The tick volume is half the entry, so full volume is 128.
    const struct {
        uint8_t volume, global, master;
        uint32_t entry;
    } cases[] = {{64, 64, 64, 256}, {32, 64, 64, 128}, {64, 0, 64, 0},
                 {64, 64, 0, 0},    {64, 32, 64, 128}, {48, 64, 32, 96}};
    for (const auto& c : cases) {
        SongInstrument ins;
        ins.samples.push_back({0x100, 0x180, 0x1FF, kVoiceLoop, c.volume, 128, 0});
        SongFixture f;
        f.load(output_song(ins));
        f.player().globalVolume = c.global;
        f.player().masterVolume = c.master;
        f.tick();
        EXPECT_EQ(f.channel(0).tickVolume, c.entry / 2);
        EXPECT_EQ(f.channel(0).gusVolume, volume_entry(c.entry))
            << int(c.volume) << " " << int(c.global) << " " << int(c.master);
    }
}

// The volume-envelope value on each of the first `ticks` ticks: at full volume the final
// volume is twice the envelope value.
std::vector<int> envelope_values(SongFixture& f, int ticks) {
    // Starts wherever the fixture stands, so a caller that wants the envelope from its first point
    // must call this right after load.
    std::vector<int> out;
    for (int t = 0; t < ticks; ++t) {
        f.tick();
        out.push_back(f.channel(0).tickVolume / 2);
    }
    return out;
}

// Pads with `value` up to `until` entries, and would cut a longer list: repeated({32768}, 0, 18)
// is one full level and 17 zeros.
std::vector<int> repeated(std::vector<int> v, int value, size_t until) {
    v.resize(until, value);
    return v;
}

TEST(ChannelOutput, VolumeEnvelopes) {
    struct Case {
        std::string name;
        SongEnvelope envelope;
        int releaseRow;
        std::vector<int> expected;
    };
    // Points are {length, value}: the length is the number of ticks to the next point, with the
    // values between interpolated. After the points come the sustain point (255 for none), the
    // loop start and the loop end. A loop jumps back one tick after its end point has shown, into
    // tick 1 of the start segment; hence 64 is followed by 48 and the start value 32 is not shown
    // again. A loop-end point of length 1 has no such tick, so the envelope runs past it. Release
    // row 2 is tick 12 at six ticks a row.
    const Case cases[] = {
        {"64 for seven ticks, then 0",
         {{{6, 64}, {1, 64}, {0, 0}}},
         -1,
         {64, 64, 64, 64, 64, 64, 64, 0, 0, 0}},
        {"a segment of length 0 counts as 1",
         {{{0, 0}, {2, 64}, {0, 32}}},
         -1,
         {0, 64, 48, 32, 32}},
        {"a loop from point 1 to point 2",
         {{{2, 0}, {2, 32}, {2, 64}, {0, 16}}, 255, 1, 2},
         -1,
         {0, 16, 32, 48, 64, 48, 64, 48, 64}},
        {"a loop ending at the last point never loops",
         {{{2, 0}, {2, 64}, {0, 32}}, 255, 0, 2},
         -1,
         {0, 32, 64, 48, 32, 32, 32, 32}},
        {"a loop-end point of length 1 is passed",
         {{{1, 0}, {1, 64}, {0, 32}}, 255, 0, 1},
         -1,
         {0, 64, 32, 32}},
        {"sustain at the loop end holds, then loops after the release",
         {{{2, 0}, {2, 32}, {2, 64}, {0, 16}}, 2, 1, 2},
         2,
         {0, 16, 32, 48, 64, 64, 64, 64, 64, 64, 64, 64, 64, 48, 64, 48}},
    };
    for (const Case& c : cases) {
        SongInstrument ins;
        ins.volumeEnvelope = c.envelope;
        SongFixture f;
        f.load(output_song(ins, c.releaseRow));
        // The length of the expected list also sets how many ticks are played.
        EXPECT_EQ(envelope_values(f, static_cast<int>(c.expected.size())), c.expected) << c.name;
    }
}

TEST(ChannelOutput, EnvelopeStepFromAnyPosition) {
    SongInstrument ins;
    // Four ticks between points, sustain at point 1, loop from point 1 to point 2.
    ins.volumeEnvelope = {{{4, 0}, {4, 32}, {4, 64}, {0, 16}}, 1, 1, 2};
    SongFixture f;
    f.load(output_song(ins));
    // The envelope is taken from the loaded instrument record, so the song has to be loaded first.
    const Envelope env = InstrumentRecord{kvt::song().instrumentAddresses[0]}.volumeEnvelope();
    // Two positions worked out: point 0, tick 3 gives 32 * 3 / 4 = 24 and moves on to point 1.
    // Point 2, tick 1 is past the loop end, so it is read as point 1, tick 1, which gives 32 + 32
    // / 4 = 40, and tick 2 follows.
    const struct {
        const char* name;
        uint32_t point;
        uint16_t tick;
        uint8_t keyOn;
        int32_t value;
        uint32_t nextPoint;
        uint16_t nextTick;
    } cases[] = {
        {"sustain holds at its tick 0", 1, 0, 1, 32, 1, 0},
        {"sustain does not hold inside its segment", 1, 2, 1, 48, 1, 3},
        {"released: the sustain point is passed", 1, 0, 0, 32, 1, 1},
        {"a segment's last tick moves to the next point", 0, 3, 1, 24, 1, 0},
        {"loop end reached at tick 0 shows its value", 2, 0, 0, 64, 2, 1},
        {"loop end past tick 0 continues in the loop start segment", 2, 1, 0, 40, 1, 2},
        {"the last point holds", 3, 0, 0, 16, 3, 0},
        {"a position past the last point holds the last value", 7, 0, 0, 16, 7, 0},
    };
    for (const auto& c : cases) {
        // envelope_step moves the point and the tick in place, so it works on copies and the
        // result is compared with the next position.
        uint32_t point = c.point;
        uint16_t tick = c.tick;
        EXPECT_EQ(envelope_step(env, point, tick, c.keyOn), c.value) << c.name;
        EXPECT_EQ(point, c.nextPoint) << c.name;
        EXPECT_EQ(tick, c.nextTick) << c.name;
    }
}

TEST(ChannelOutput, SustainHoldsUntilReleaseThenFalls) {
    SongInstrument ins;
    ins.volumeEnvelope = {{{50, 0}, {151, 64}, {0, 0}}, 1};
    const int release = 20 * 6;  // row 20 at speed 6
    SongFixture f;
    f.load(output_song(ins, 20));
    const std::vector<int> got = envelope_values(f, release + 160);
    for (int t = 0; t < static_cast<int>(got.size()); ++t) {
        int expected;
        if (t <= 50) {
            // The rise takes 50 ticks, and the sustain point then holds 64 until the release.
            expected = 64 * t / 50;
        } else if (t < release) {
            expected = 64;
        } else {
            const int j = t - release;
            // The division rounds towards zero, so the fall starts late: -64 / 151 is 0 and tick 1
            // still shows 64, where rounding down would give 63. From tick 151 on the last point
            // holds 0.
            expected = j >= 151 ? 0 : 64 + (-64 * j) / 151;
        }
        ASSERT_EQ(got[t], expected) << "tick " << t;
    }
}

TEST(ChannelOutput, FadeOutAfterRelease) {
    // The release tick itself still sounds at the full 32768, and the step is taken off after it.
    // 2048 goes into 32768 sixteen times, so the level reaches 0 on the 16th tick after. A step
    // larger than the level, such as 65535, must stop at 0 and not wrap around.
    const struct {
        uint16_t fadeout;
        std::vector<int> levels;  // the level used on the release tick and on the 15 after
    } cases[] = {
        {2048,
         {32768, 30720, 28672, 26624, 24576, 22528, 20480, 18432, 16384, 14336, 12288, 10240, 8192,
          6144, 4096, 2048, 0, 0}},
        {0, std::vector<int>(18, 32768)},
        {65535, repeated({32768}, 0, 18)},
    };
    for (const auto& c : cases) {
        SongInstrument ins;
        ins.fadeout = c.fadeout;
        SongFixture f;
        f.load(output_song(ins, 1));
        f.ticks(6);  // row 0; the release is read on the next tick
        std::vector<int> levels;
        std::vector<int> volumes;
        for (int t = 0; t < 18; ++t) {
            // Has to be read before the tick, which uses the level and then lowers it for the next
            // one.
            levels.push_back(f.channel(0).fadeoutVolume);  // what this tick's chain uses
            f.tick();
            volumes.push_back(f.channel(0).tickVolume);
        }
        EXPECT_EQ(levels, c.levels) << "fade-out " << c.fadeout;
        // The full level 32768 shifted by 8 is 128, the full tick volume; 2048 gives 8.
        for (int t = 0; t < 18; ++t) EXPECT_EQ(volumes[t], c.levels[t] >> 8) << t;
    }
}

TEST(ChannelOutput, PanningEnvelopeAndCardPan) {
    // The envelope's middle is 32, and it moves the panning by (envelope - 32) / 32 of the room to
    // the nearer side, min(panning, 255 - panning), rounded down. For 200 with 16 the room is 55,
    // and -27.5 becomes -28, giving 172. From 128 the room is 127, so the ends are 1 and 255; at 0
    // or 255 there is no room and nothing moves.
    const struct {
        uint8_t panning;
        uint16_t envelope;
        uint8_t expected;
    } cases[] = {{128, 32, 128}, {128, 64, 255}, {128, 0, 1},    {64, 48, 96},   {0, 64, 0},
                 {0, 0, 0},      {255, 0, 255},  {255, 64, 255}, {200, 16, 172}, {15, 32, 15}};
    for (const auto& c : cases) {
        SongInstrument ins;
        ins.panningEnvelope = {{{0, c.envelope}}};
        ins.samples.push_back({0x100, 0x180, 0x1FF, kVoiceLoop, 64, c.panning, 0});
        SongFixture f;
        f.load(output_song(ins));
        f.tick();
        EXPECT_EQ(f.channel(0).tickPanning, c.expected) << int(c.panning) << " with " << c.envelope;
        // The card value is the top four bits of the panning: 172 gives 10.
        EXPECT_EQ(f.channel(0).gusPan, c.expected >> 4);
        EXPECT_EQ(f.channel(0).panning, c.panning);  // the envelope moves this tick only
    }
}

TEST(ChannelOutput, AutoVibratoAndItsSweep) {
    // The cases cover no depth at all, each of the three waveforms, and sweeps that are absent,
    // short and longer.
    const struct {
        uint8_t type, depth, rate, sweep;
    } cases[] = {{0, 0, 8, 0}, {0, 16, 8, 0}, {0, 31, 16, 10}, {2, 31, 3, 5}, {1, 9, 40, 1}};
    for (const auto& c : cases) {
        SongInstrument ins;
        ins.autoVibratoType = c.type;
        ins.autoVibratoDepth = c.depth;
        ins.autoVibratoRate = c.rate;
        ins.autoVibratoSweep = c.sweep;
        SongFixture f;
        f.load(output_song(ins));
        for (int k = 0; k < 40; ++k) {
            f.tick();
            // The first tick uses position 0; the position moves on by the rate and wraps at 256.
            const int pos = (k * c.rate) % 256;
            int w;
            if (c.type == 0) {
                w = static_cast<int>(std::lround(64 * std::sin(2 * M_PI * pos / 256.0)));
            } else if (c.type == 2) {
                // Position 0 belongs to the low half of the square, and the high half is 1 to 128.
                w = (pos >= 1 && pos <= 128) ? 64 : -64;
            } else {
                // Climbs to 64 at position 128, jumps to -63 at 129 and returns to 0 at 255.
                w = pos <= 128 ? (pos + 1) / 2 : -((256 - pos) / 2);
            }
            // Rounded down and not towards zero: -1 at depth 9 is -9 / 16 and counts as -1.
            int o = static_cast<int>(std::floor(w * c.depth / 16.0));
            // The sweep scales the already rounded offset, from nothing on tick 0 up to the full
            // depth on tick `sweep`. A sweep of 0 skips the line and with it a division by zero.
            if (k < c.sweep) o = o * k / c.sweep;
            // The sign turns because a higher pitch means a smaller period.
            ASSERT_EQ(f.channel(0).tickPeriod, -o)
                << "type " << int(c.type) << " depth " << int(c.depth) << " tick " << k;
            // The vibrato goes into this tick's period only; if it reached the channel's own
            // period, it would add up from tick to tick.
            ASSERT_EQ(f.channel(0).period, 0);
        }
    }
}

TEST(ChannelOutput, AutoVibratoIsClampedToTheSongBounds) {
    SongInstrument ins;
    ins.autoVibratoType = 2;  // square: -64 at position 0 lowers the pitch
    ins.autoVibratoDepth = 16;
    Song song = output_song(ins);
    song.maxPeriod = 40;
    SongFixture f;
    f.load(song);
    f.tick();
    // Without the bound the period would be 64 * 16 / 16 = 64.
    EXPECT_EQ(f.channel(0).tickPeriod, 40);
}

TEST(ChannelOutput, ChannelWithoutInstrumentRecordOnlyGetsCardValues) {
    Song song = basic_song(1, 1, 8);
    put(song, 0, 0, Ev(0).note(0, 1));          // a number alone: the key is not down
    put(song, 0, 1, Ev(0).note(61).vol(0x30));  // a bare note under that number
    SongFixture f;
    f.load(song);
    // Zero master and global volume would silence a channel with an instrument. The volume of 32
    // expected below shows that the volume chain is skipped here.
    f.player().masterVolume = 0;
    f.player().globalVolume = 0;
    f.rows(2);
    ASSERT_EQ(f.channel(0).instrument, nullptr);
    EXPECT_EQ(f.channel(0).voiceUsed, 1);
    // Volume column 0x30 sets 0x30 - 0x10 = 32, and the table entry is again twice the tick
    // volume.
    EXPECT_EQ(f.channel(0).tickVolume, 32);
    EXPECT_EQ(f.channel(0).gusVolume, volume_entry(64));
    EXPECT_EQ(f.channel(0).gusPan, 8);
    // Note 61 is an octave above note 49, so this is twice that note's value of 194.
    EXPECT_EQ(f.channel(0).gusFrequency, 388);
}

TEST(ChannelOutput, MasterVolumeChangeTakesEffectOnTheNextTick) {
    SongInstrument ins;
    SongFixture f;
    f.load(output_song(ins));
    f.tick();
    ASSERT_EQ(f.channel(0).gusVolume, volume_entry(256));
    f.player().masterVolume = 16;
    f.tick();
    // 64 * 64 * 16 / 1024 = 64. The note is not struck again, so the volume has to be worked out
    // anew on each tick.
    EXPECT_EQ(f.channel(0).gusVolume, volume_entry(64));
}

// The frequency value is kept from tick to tick while the pitch and the card's voice count
// stay: note 49 is pitch 0, which a memo cleared to zero must not take for its own, and a
// new voice count gives a new value at the same pitch.
TEST(ChannelOutput, FrequencyFollowsPitchAndVoiceCountFromTheFirstTick) {
    SongInstrument ins;
    SongFixture f;
    f.load(output_song(ins));
    f.tick();
    ASSERT_EQ(f.channel(0).tickPeriod, 0);
    EXPECT_EQ(f.channel(0).gusFrequency, 194);
    // The pitch stays the same from here on, so a value remembered by pitch alone would still be
    // 194.
    f.player().activeVoices = 32;
    f.tick();
    EXPECT_EQ(f.channel(0).gusFrequency, 442);
    f.player().activeVoices = 0;
    f.tick();
    // No active voices must give 0, without a division by the count.
    EXPECT_EQ(f.channel(0).gusFrequency, 0);
    f.player().activeVoices = 14;
    f.tick();
    // Going back to 14 voices must bring the first value back, so the 0 of the tick before may not
    // stick.
    EXPECT_EQ(f.channel(0).gusFrequency, 194);
}

}  // namespace
}  // namespace kvt::test
