// pitch_test.cpp - the pitch model: the factor tables, pitch_exp, note_pitch in both modes,
// the frequency value, the bounds and the glissando rounding.
#include "player/pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "player/work_area.h"

namespace kvt {
namespace {

class PitchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(block_, 0, sizeof block_);
        player_work_area = reinterpret_cast<PlayerWorkArea*>(block_);
        linear(true);
        song().minPeriod = -18432;
        song().maxPeriod = 24576;
        state().activeVoices = 14;
    }
    void linear(bool on) { song().flags = on ? kFlagLinearFrequencies : 0; }

    alignas(64) uint8_t block_[PLAYER_WORK_AREA_SIZE];
};

TEST_F(PitchTest, FactorTablesAreTheNearestIntegers) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(kPitchTables.fine[k], std::lround(32768 * std::exp2(-k / 3072.0))) << k;
        EXPECT_EQ(kPitchTables.sixteenth[k], std::lround(32768 * std::exp2(-k / 192.0))) << k;
        EXPECT_EQ(kPitchTables.semitone[k], std::lround(32768 * std::exp2(-k / 12.0))) << k;
        EXPECT_EQ(kPitchTables.hexade[k], std::lround(6848 * std::exp2(16 * (8 - k) / 12.0))) << k;
    }
}

TEST_F(PitchTest, PitchExp) {
    const struct {
        int32_t x;
        uint32_t expected;
    } cases[] = {{0, 6848},
                 {-12288, 109568},
                 {12032, 453},
                 {-3072, 13696},
                 {3072, 3424},
                 {256, 6463},
                 {-32768, 11131415},
                 {32767, 2},
                 {1, 6846},
                 {-1, 6848},
                 // Only the low 16 bits count, read as signed.
                 {65536, 6848},
                 {0x10000 - 3072, 13696}};
    for (const auto& c : cases) EXPECT_EQ(pitch_exp(c.x), c.expected) << "x = " << c.x;
}

// The exponential is defined as the product of the four digit factors, each product cut
// back by 15 bits; the merged top-byte table must give that, to the last bit, everywhere.
TEST_F(PitchTest, PitchExpIsTheFourFactorProductForEveryArgument) {
    const auto scale = [](uint64_t v, uint32_t f) { return static_cast<uint32_t>((v * f) >> 15); };
    for (uint32_t u = 0; u < 0x10000; ++u) {
        uint32_t v = kPitchTables.hexade[u >> 12];
        v = scale(v, kPitchTables.semitone[(u >> 8) & 0xF]);
        v = scale(v, kPitchTables.sixteenth[(u >> 4) & 0xF]);
        v = scale(v, kPitchTables.fine[u & 0xF]);
        ASSERT_EQ(pitch_exp(static_cast<int32_t>(u) - 0x8000), v) << "u = " << u;
    }
}

TEST_F(PitchTest, NotePitchInBothModes) {
    const struct {
        uint32_t note;
        int16_t relative;
        int32_t linear, period;
    } cases[] = {{1, 0, 12288, 109568},   {48, 0, 256, 7255},   {49, 0, 0, 6848},
                 {61, 0, -3072, 3424},    {96, 0, -12032, 453}, {49, 1358, -1358, 5040},
                 {49, -3072, 3072, 13696}};
    for (const auto& c : cases) {
        linear(true);
        EXPECT_EQ(note_pitch(c.note - 1, c.relative), c.linear) << "note " << c.note;
        linear(false);
        EXPECT_EQ(note_pitch(c.note - 1, c.relative), c.period) << "note " << c.note;
    }
}

TEST_F(PitchTest, PeriodToFrequency) {
    const struct {
        bool linear;
        uint32_t voices;
        int32_t pitch;
        uint16_t expected;
    } cases[] = {
        {true, 14, 0, 194},
        {true, 14, -3072, 388},
        {true, 14, 12288, 12},
        {true, 14, -12032, 2930},
        {false, 14, 6848, 194},
        {false, 14, 3424, 388},
        {false, 14, 453, 2932},
        {false, 14, 100, 13290},
        {false, 14, 99, 98},
        {false, 14, 1, 0},
        {false, 14, 0, 0},
        {true, 32, 0, 442},
        {false, 32, 6848, 442},
        {true, 32, -18432, 28390},
        // Without a card every value is 0, except small periods, which pass through.
        {true, 0, 0, 0},
        {false, 0, 6848, 0},
        {false, 0, 99, 98},
    };
    for (const auto& c : cases) {
        linear(c.linear);
        state().activeVoices = c.voices;
        EXPECT_EQ(period_to_frequency(work_area(), c.pitch), c.expected)
            << (c.linear ? "linear " : "period ") << c.pitch << " with " << c.voices;
    }
}

// The conversion of the memos, with the setting's multiplier in place of the division, gives
// the conversion's value for every pitch argument in both modes, at every voice count the
// multiplier table holds.
TEST_F(PitchTest, SettingFrequencyIsPeriodToFrequencyEverywhere) {
    for (const bool on : {true, false}) {
        linear(on);
        for (uint32_t voices = 0; voices < 64; ++voices) {
            state().activeVoices = voices;
            refill_frequency_memos(work_area(), frequency_setting(work_area()));
            // In linear mode only the low 16 bits of the pitch count; in period mode the
            // small periods and a stretch of large ones.
            for (int32_t p = -32768; p < 32768 + 100000; ++p) {
                if (on && p >= 32768) break;
                ASSERT_EQ(setting_frequency(work_area(), p), period_to_frequency(work_area(), p))
                    << (on ? "linear " : "period ") << p << " with " << voices;
            }
        }
    }
}

TEST_F(PitchTest, ClampPeriod) {
    const struct {
        int32_t in, out;
    } cases[] = {{-20000, -18432}, {30000, 24576}, {-18432, -18432}, {24576, 24576}, {5, 5}};
    for (const auto& c : cases) EXPECT_EQ(clamp_period(song(), c.in), c.out) << c.in;
}

TEST_F(PitchTest, RoundToSemitone) {
    const struct {
        bool linear;
        int32_t pitch;
        int16_t relative;
        int32_t expected;
    } cases[] = {
        {true, 100, 0, 0},          {true, 127, 0, 0},          {true, 128, 0, 256},
        {true, -1000, 1358, -1102}, {true, -1230, 1358, -1102},  // halfway: lower note
        {true, 3172, -3072, 3072},  {false, 6848, 0, 6848},     {false, 6656, 0, 6848},
        {false, 6655, 0, 6463},     {false, 200000, 0, 109568}, {false, 300, 0, 453},
        {false, 5000, 1358, 5040},  {false, 5929, 0, 6100},  // halfway: lower note
    };
    for (const auto& c : cases) {
        linear(c.linear);
        EXPECT_EQ(round_to_semitone(c.pitch, c.relative), c.expected)
            << (c.linear ? "linear " : "period ") << c.pitch << " relative " << c.relative;
    }
}

}  // namespace
}  // namespace kvt
