// timing_effects_test.cpp - the commands that act at given ticks: key-off at a tick, the two
// retriggers with the volume changes of Rxy, set envelope position, and the sync commands.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/player/effects/effect_driver.h"

namespace kvt::test {
namespace {

using kvt::test::PrintTo;

constexpr uint8_t kKeyOff = effect_letter('K');
constexpr uint8_t kEnvelopePosition = effect_letter('L');
constexpr uint8_t kMultiRetrigger = effect_letter('R');
constexpr uint8_t kSync = effect_letter('S');
constexpr uint8_t kRetrigger = effect_extended(9);
constexpr uint8_t kSyncExtended = effect_extended(0xF);

// The ticks of the last row on which the sample is restarted from its first byte.
std::vector<int> restarts(const std::vector<ChannelState>& ticks) {
    std::vector<int> out;
    for (size_t t = 0; t < ticks.size(); ++t) {
        if (ticks[t].startOffset == 0) out.push_back(static_cast<int>(t));
    }
    return out;
}

struct RestartCase {
    std::string name;
    std::vector<FxEvent> rows;
    uint32_t speed;
    std::vector<int> ticks;
};

class Restart : public testing::TestWithParam<RestartCase> {};

TEST_P(Restart, FallsOnTheRightTicks) {
    const RestartCase& c = GetParam();
    EffectDriver fx;
    fx.channel().volume = 40;
    std::vector<ChannelState> ticks;
    for (const FxEvent& e : c.rows) ticks = fx.row(e, c.speed);
    EXPECT_EQ(restarts(ticks), c.ticks);
    // A restart is a request for the voice programming, which the driver is told of.
    EXPECT_EQ(work_area().voiceRequests, c.ticks.empty() ? 0 : 1);
    EXPECT_EQ(fx.channel().volume, 40);  // modes 0 and 8 change no volume
}

const RestartCase kRestarts[] = {
    // Rxy counts before it compares: every y + 1 ticks, first at tick y.
    {"R03AtSpeed12", {{kMultiRetrigger, 0x03}}, 12, {3, 7, 11}},
    {"R83ChangesNoVolume", {{kMultiRetrigger, 0x83}}, 8, {3, 7}},
    {"R00WithoutEarlierREveryTick", {{kMultiRetrigger, 0x00}}, 4, {0, 1, 2, 3}},
    {"R00KeepsTheRhythmOfTheRowBefore", {{kMultiRetrigger, 0x02}, {kMultiRetrigger, 0x00}}, 4, {1}},
    // E9x: every tick whose counter is a multiple of x, the row tick included.
    {"E93AtSpeed6", {{kRetrigger, 3}}, 6, {0, 3}},
    {"E9xNotBelowSpeedOnlyOnTick0", {{kRetrigger, 6}}, 6, {0}},
    {"E90Never", {{kRetrigger, 0}}, 6, {}},
};

INSTANTIATE_TEST_SUITE_P(Commands, Restart, testing::ValuesIn(kRestarts), CaseName{});

struct RetriggerVolumeCase {
    uint8_t mode;
    uint8_t before;
    uint8_t after;
};

TEST(MultiRetrigger, ChangesTheVolumeByItsMode) {
    const RetriggerVolumeCase cases[] = {
        {0, 33, 33},  {1, 10, 9},   {2, 10, 8},   {3, 10, 6},   {4, 10, 2},   {5, 10, 0},
        {6, 64, 40},  {7, 63, 31},  {8, 33, 33},  {9, 64, 64},  {10, 10, 12}, {11, 10, 14},
        {12, 10, 18}, {13, 10, 26}, {14, 40, 60}, {15, 40, 64}, {15, 20, 40}, {1, 0, 0},
    };
    for (const RetriggerVolumeCase& c : cases) {
        EffectDriver fx;
        fx.channel().volume = c.before;
        // Interval 0: the restart and the volume change come on the row tick.
        auto ticks = fx.row({kMultiRetrigger, static_cast<uint8_t>(c.mode << 4)}, 1);
        EXPECT_EQ(ticks[0].startOffset, 0) << "mode " << int{c.mode};
        EXPECT_EQ(ticks[0].volume, c.after) << "mode " << int{c.mode} << " from " << int{c.before};
        EXPECT_EQ(ticks[0].tickVolume, c.after) << "mode " << int{c.mode};
    }
}

struct KeyOffCase {
    std::string name;
    uint8_t param;
    uint32_t speed;
    std::vector<int> keyOn;
};

class KeyOff : public testing::TestWithParam<KeyOffCase> {};

TEST_P(KeyOff, ReleasesOnItsTick) {
    const KeyOffCase& c = GetParam();
    EffectDriver fx;
    fx.channel().keyOn = 1;
    auto ticks = fx.row({kKeyOff, c.param}, c.speed);
    EXPECT_EQ(field(ticks, [](const ChannelState& s) { return s.keyOn; }), c.keyOn);
}

const KeyOffCase kKeyOffs[] = {
    {"K02AtTick2", 2, 4, {1, 1, 0, 0}},
    {"K00DoesNothingOnARowReadNormally", 0, 3, {1, 1, 1}},
    {"KxxNotBelowSpeedNever", 4, 4, {1, 1, 1, 1}},
};

INSTANTIATE_TEST_SUITE_P(Commands, KeyOff, testing::ValuesIn(kKeyOffs), CaseName{});

TEST(KeyOff, K00ActsOnTheFirstTickOfAPatternDelayRepeat) {
    EffectDriver fx;
    fx.channel().keyOn = 1;
    fx.row({kKeyOff, 0}, 3);
    ASSERT_EQ(fx.channel().keyOn, 1);
    EXPECT_EQ(field(fx.repeat(2), [](const ChannelState& s) { return s.keyOn; }),
              (std::vector<int>{0, 0}));
}

// An instrument whose volume envelope has points at ticks 0, 10 and 30 and whose panning
// envelope is a single point.
std::array<uint8_t, 0x110> envelope_instrument() {
    std::array<uint8_t, 0x110> record{};
    record[instrument::volEnvEnd] = 2;
    record[instrument::volEnvSustain] = 1;  // the walk ignores sustain and loop
    record[instrument::volEnvLoopEnd] = 1;
    const uint16_t lengths[] = {10, 20, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        uint8_t* p = record.data() + instrument::volEnvPoints + 4 * i;
        write_le16(p + envelope_point::length, lengths[i]);
        write_le16(p + envelope_point::value, 64);
    }
    record[instrument::panEnvEnd] = 0;
    record[instrument::panEnvSustain] = 255;
    record[instrument::panEnvLoopEnd] = 255;
    write_le16(record.data() + instrument::panEnvPoints + envelope_point::value, 32);
    return record;
}

struct EnvelopeCase {
    uint8_t param;
    uint32_t volPoint;
    uint16_t volTick;
};

TEST(SetEnvelopePosition, WalksThePointsAndHoldsAtTheLast) {
    const EnvelopeCase cases[] = {
        {0x00, 0, 0}, {0x05, 0, 5}, {0x0A, 1, 0}, {0x1D, 1, 19},
        {0x1E, 2, 0}, {0x50, 2, 0}, {0xFF, 2, 0},
    };
    auto record = envelope_instrument();
    for (const EnvelopeCase& c : cases) {
        EffectDriver fx;
        ChannelState& ch = fx.channel();
        ch.instrument = record.data();
        ch.keyOn = 1;
        ch.volEnvPoint = 1;
        ch.volEnvTick = 3;
        ch.panEnvTick = 9;
        fx.row({kEnvelopePosition, c.param}, 2);
        EXPECT_EQ(ch.volEnvPoint, c.volPoint) << "L" << std::hex << int{c.param};
        EXPECT_EQ(ch.volEnvTick, c.volTick) << "L" << std::hex << int{c.param};
        // The panning envelope's only point is its end: every position lands on it at 0.
        EXPECT_EQ(ch.panEnvPoint, 0u);
        EXPECT_EQ(ch.panEnvTick, 0);
        EXPECT_EQ(ch.keyOn, 1);
    }
}

TEST(SetEnvelopePosition, ZeroLengthSegmentTakesOneTickAsInPlay) {
    // A segment of length 0 lasts one tick when the envelope plays, so the walk counts it as
    // one tick too: Lxx lands where playing xx ticks from the restart would have got to.
    auto record = envelope_instrument();
    const uint16_t lengths[] = {0, 2, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        write_le16(record.data() + instrument::volEnvPoints + 4 * i + envelope_point::length,
                   lengths[i]);
    }
    const EnvelopeCase cases[] = {{0x00, 0, 0}, {0x01, 1, 0}, {0x02, 1, 1}, {0x03, 2, 0}};
    for (const EnvelopeCase& c : cases) {
        EffectDriver fx;
        ChannelState& ch = fx.channel();
        ch.instrument = record.data();
        fx.row({kEnvelopePosition, c.param}, 1);
        EXPECT_EQ(ch.volEnvPoint, c.volPoint) << "L" << std::hex << int{c.param};
        EXPECT_EQ(ch.volEnvTick, c.volTick) << "L" << std::hex << int{c.param};
    }
}

TEST(SetEnvelopePosition, DoesNothingWithoutAnInstrument) {
    EffectDriver fx;
    fx.channel().volEnvPoint = 3;
    fx.channel().volEnvTick = 4;
    fx.row({kEnvelopePosition, 0x05}, 1);
    EXPECT_EQ(fx.channel().volEnvPoint, 3u);
    EXPECT_EQ(fx.channel().volEnvTick, 4);
}

TEST(Sync, SxxAndEFxSetTheSyncValue) {
    EffectDriver fx;
    fx.row({kSync, 0x42}, 2);
    EXPECT_EQ(fx.player().syncValue, 0x42);
    fx.row({kSyncExtended, 7}, 2);
    EXPECT_EQ(fx.player().syncValue, 7);
}

}  // namespace
}  // namespace kvt::test
