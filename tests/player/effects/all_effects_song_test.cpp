// all_effects_song_test.cpp - a seeded pseudo-random song that uses every effect command and
// every volume-column command, played for thousands of ticks in both pitch modes, with the
// player's ranges checked after every tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "player/pitch.h"
#include "songimage/image_writer.h"
#include "songimage/validate.h"
#include "tests/player/effects/effect_driver.h"
#include "tests/player/song_fixture.h"

namespace kvt::test {
namespace {

using kvt::test::PrintTo;

constexpr uint32_t kChannels = 8;
constexpr uint32_t kPatterns = 6;
constexpr uint32_t kRows = 32;
constexpr uint8_t kLastEffect = 0x33;
constexpr int16_t kRelativePitches[] = {0, 100, -100, 1358};

SongEnvelope random_envelope(std::mt19937& rng, uint16_t top) {
    SongEnvelope env;
    uint32_t points = 1 + rng() % 6;
    for (uint32_t i = 0; i < points; ++i) {
        uint16_t length = i + 1 == points ? 0 : static_cast<uint16_t>(1 + rng() % 12);
        env.points.push_back({length, static_cast<uint16_t>(rng() % (top + 1))});
    }
    env.sustain = rng() % 2 ? static_cast<uint8_t>(rng() % points) : 255;
    if (points > 1 && rng() % 2) {
        env.loopStart = static_cast<uint8_t>(rng() % (points - 1));
        env.loopEnd =
            static_cast<uint8_t>(env.loopStart + 1 + rng() % (points - 1 - env.loopStart));
    }
    return env;
}

// A parameter for effect `number`: the extended commands take a digit and the rest any
// byte, except that pattern delays and speeds stay modest, so that the song keeps moving.
uint8_t random_param(std::mt19937& rng, uint8_t number) {
    if (number == effect_extended(0xE)) return static_cast<uint8_t>(rng() % 3);
    if (number >= 0x24) return static_cast<uint8_t>(rng() % 16);
    if (number == effect_letter('F')) {
        return static_cast<uint8_t>(rng() % 2 ? 1 + rng() % 8 : 0x20 + rng() % 0xE0);
    }
    return static_cast<uint8_t>(rng());
}

// `resting`: instruments whose outputs come to rest often (no auto-vibrato movement, fade-outs
// that end or never start), so that the channel output's memo is kept and used a lot.
Song random_song(uint32_t seed, bool linear, bool resting = false) {
    std::mt19937 rng(seed);
    Song song = basic_song(kChannels, kPatterns, kRows);
    if (!linear) {
        song.flags = 0;
        song.minPeriod = 300;
        song.maxPeriod = 120000;
    }
    song.restartPosition = 1;
    for (uint32_t c = 0; c < kChannels; ++c) song.channelPanning[c] = static_cast<uint8_t>(rng());
    song.instruments.clear();
    for (uint32_t i = 0; i < 3; ++i) {
        SongInstrument ins;
        // Most notes map to one of two samples; a few to a sample that does not exist.
        for (uint8_t& s : ins.noteSample) s = static_cast<uint8_t>(rng() % 16 == 0 ? 5 : rng() % 2);
        ins.fadeout = static_cast<uint16_t>(rng() % 4096);
        ins.autoVibratoType = static_cast<uint8_t>(rng() % 4);
        ins.autoVibratoSweep = static_cast<uint8_t>(rng() % 32);
        ins.autoVibratoDepth = static_cast<uint8_t>(rng() % 16);
        ins.autoVibratoRate = static_cast<uint8_t>(rng() % 64);
        ins.volumeEnvelope = random_envelope(rng, 64);
        ins.panningEnvelope = random_envelope(rng, 64);
        if (resting && i != 2) {
            ins.autoVibratoRate = 0;
            ins.fadeout = i == 0 ? 0 : 0x4000;
        }
        for (uint32_t s = 0; s < 2; ++s) {
            SongSample sample;
            sample.start = 0x100 * s;
            sample.loopStart = sample.start + 0x40;
            sample.end = sample.start + 0xFF;
            sample.voiceMode = 0x08;
            sample.volume = static_cast<uint8_t>(rng() % 65);
            sample.panning = static_cast<uint8_t>(rng());
            sample.relativePitch = kRelativePitches[rng() % 4];
            ins.samples.push_back(sample);
        }
        song.instruments.push_back(ins);
    }
    // Every effect number and every volume-column command comes round in turn, so each is
    // sure to appear; each round of effects is shuffled. Notes, instruments and parameters
    // are random. Position jumps and pattern breaks stand only on the last row of a pattern,
    // so that no rows are skipped and every command is reached.
    std::vector<uint8_t> effects;
    for (uint8_t i = 0; i <= kLastEffect; ++i) {
        if (i != effect_letter('B') && i != effect_letter('D')) effects.push_back(i);
    }
    std::shuffle(effects.begin(), effects.end(), rng);
    size_t nextEffect = 0;
    uint8_t nextColumn = 1;
    for (uint32_t p = 0; p < kPatterns; ++p) {
        for (uint32_t r = 0; r < kRows; ++r) {
            for (uint8_t c = 0; c < kChannels; ++c) {
                if (rng() % 8 < 3) continue;
                SongEvent e;
                e.channel = c;
                if (rng() % 2) {
                    e.note = static_cast<uint8_t>(rng() % 20 == 0 ? 97 : 1 + rng() % 96);
                    e.instrument = static_cast<uint8_t>(rng() % 8 == 0 ? 5 : rng() % 4);
                }
                if (rng() % 2) {
                    e.volume = static_cast<uint8_t>((nextColumn << 4) | (rng() % 16));
                    nextColumn = static_cast<uint8_t>(nextColumn == 15 ? 1 : nextColumn + 1);
                }
                if (rng() % 4 != 0) {
                    e.effect = effects[nextEffect];
                    e.param = random_param(rng, effects[nextEffect]);
                    // A key-off within the row, which a random byte seldom is.
                    if (resting && e.effect == effect_letter('K')) e.param %= 4;
                    if (++nextEffect == effects.size()) {
                        nextEffect = 0;
                        std::shuffle(effects.begin(), effects.end(), rng);
                    }
                }
                // An event must carry something: a bare flag byte for channel 0 would read
                // as the end of the row.
                if (e.note || e.volume || e.effect) song.patterns[p].rows[r].push_back(e);
            }
        }
        // The last row ends the pattern with a break or a forward jump (past the end of the
        // order list: to the restart position) on the last channel.
        auto& last = song.patterns[p].rows[kRows - 1];
        if (last.empty() || last.back().channel != kChannels - 1) {
            SongEvent e;
            e.channel = kChannels - 1;
            last.push_back(e);
        }
        bool jump = p % 2 == 1;
        last.back().effect = jump ? effect_letter('B') : effect_letter('D');
        last.back().param = static_cast<uint8_t>(jump ? p + 1 + rng() % 2 : 0);
    }
    return song;
}

struct SoakCase {
    std::string name;
    uint32_t seed;
    bool linear;
};

class AllEffectsSong : public testing::TestWithParam<SoakCase> {};

TEST_P(AllEffectsSong, StaysWithinTheRangesForThousandsOfTicks) {
    const SoakCase& c = GetParam();
    Song song = random_song(c.seed, c.linear);
    SongFixture f;
    f.load(song);
    // The generator's own check: the song is one that the tools would let through.
    ASSERT_EQ(find_image_fault(write_image(song)), std::nullopt);
    std::array<bool, kLastEffect + 1> effectSeen{};
    std::array<bool, 16> columnSeen{};
    uint32_t orderChanges = 0;
    uint32_t lastOrder = f.player().orderPosition;
    for (uint32_t t = 0; t < 30000; ++t) {
        f.tick();
        const PlayerState& s = f.player();
        ASSERT_LE(s.globalVolume, 64) << "tick " << t;
        ASSERT_GE(s.speed, 1) << "tick " << t;
        if (s.orderPosition != lastOrder) ++orderChanges;
        lastOrder = s.orderPosition;
        for (uint32_t ch = 0; ch < kChannels; ++ch) {
            const ChannelState& x = f.channel(ch);
            // The lasting volume is what the commands keep in 0..64; the channel output has
            // turned tickVolume into the final volume, which stays in 0..128 only if the
            // commands left it in 0..64.
            ASSERT_LE(x.volume, 64) << "tick " << t << " channel " << ch;
            ASSERT_LE(x.tickVolume, 128) << "tick " << t << " channel " << ch;
            ASSERT_LE(x.gusPan, 15) << "tick " << t << " channel " << ch;
            if (x.activeEffect <= kLastEffect) effectSeen[x.activeEffect] = true;
            columnSeen[x.activeVolumeCommand] = true;
            if (!x.voiceUsed) continue;  // no pitch until a note has started a sample
            ASSERT_GE(x.period, song.minPeriod) << "tick " << t << " channel " << ch;
            ASSERT_LE(x.period, song.maxPeriod) << "tick " << t << " channel " << ch;
            ASSERT_GE(x.tickPeriod, song.minPeriod) << "tick " << t << " channel " << ch;
            ASSERT_LE(x.tickPeriod, song.maxPeriod) << "tick " << t << " channel " << ch;
        }
    }
    for (uint32_t e = 0; e <= kLastEffect; ++e) {
        // Arpeggio 000 clears activeEffect; every other effect is seen while its row plays.
        EXPECT_TRUE(effectSeen[e]) << "effect " << e;
    }
    for (uint32_t v = 1; v < 16; ++v) EXPECT_TRUE(columnSeen[v]) << "volume command " << v;
    EXPECT_GT(orderChanges, 10u);  // the song went round, not stuck in one loop
}

const SoakCase kSoakCases[] = {
    {"Linear", 0x4B56, true},
    {"LinearOtherSeed", 0x5EED, true},
    {"PeriodMode", 0x4B56, false},
};

// A channel output taken from the memo is the one computed afresh: the same song played once
// as it is and once with every memo forgotten before each tick gives the same records after
// every tick, while the master volume moves now and then. A writer of the output's kept state
// that does not forget the memo shows here.
TEST_P(AllEffectsSong, KeptOutputsAreTheOutputsComputedAfresh) {
    const SoakCase& c = GetParam();
    const Song song = random_song(c.seed, c.linear, true);
    SongFixture kept;
    kept.load(song);
    PlayerWorkArea* keptArea = player_work_area;
    SongFixture fresh;
    fresh.load(song);
    PlayerWorkArea* freshArea = player_work_area;
    for (uint32_t t = 0; t < 20000; ++t) {
        const uint8_t master = static_cast<uint8_t>(t / 1000 % 3 == 2 ? 40 : 64);
        player_work_area = keptArea;
        kept.player().masterVolume = master;
        kept.tick();
        player_work_area = freshArea;
        fresh.player().masterVolume = master;
        for (ChannelState& ch : freshArea->channels) forget_channel_output(ch);
        fresh.tick();
        for (uint32_t ch = 0; ch < kChannels; ++ch) {
            // Each fixture has its own image: the instrument addresses differ by its place.
            ChannelState a = keptArea->channels[ch];
            ChannelState b = freshArea->channels[ch];
            ASSERT_EQ(a.instrument == nullptr, b.instrument == nullptr);
            a.instrument = b.instrument = nullptr;
            ASSERT_EQ(std::memcmp(&a, &b, sizeof(ChannelState)), 0)
                << "tick " << t << " channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, AllEffectsSong, testing::ValuesIn(kSoakCases), CaseName{});

}  // namespace
}  // namespace kvt::test
