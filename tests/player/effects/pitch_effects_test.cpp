// pitch_effects_test.cpp - the pitch commands tick by tick: arpeggio, the portamentos, tone
// portamento with glissando, vibrato, and their memories and settings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/player/effects/effect_driver.h"

namespace kvt::test {
namespace {

using kvt::test::PrintTo;

constexpr uint8_t kArpeggio = 0x00;
constexpr uint8_t kPortaUp = 0x01;
constexpr uint8_t kPortaDown = 0x02;
constexpr uint8_t kTonePorta = 0x03;
constexpr uint8_t kVibrato = 0x04;
constexpr uint8_t kExtraFine = effect_letter('X');
// An extended command has only its digit as parameter, so E12 is written {kFineUp, 2}. The extra
// fine slide keeps both digits, as in {kExtraFine, 0x12}, where the high digit picks the
// direction: 1 lowers the period and 2 raises it.
constexpr uint8_t kFineUp = effect_extended(1);
constexpr uint8_t kFineDown = effect_extended(2);
constexpr uint8_t kGlissando = effect_extended(3);
constexpr uint8_t kVibratoWave = effect_extended(4);

// One row of one command from a prepared channel: tickPeriod on every tick, and the lasting
// period on every tick when `periods` is not empty.
struct PitchRowCase {
    std::string name;
    bool linear;
    // Must hold a callable in every case, since the test calls it unconditionally and an empty
    // std::function throws.
    std::function<void(ChannelState&)> setup;
    FxEvent event;
    // Its length is also the speed of the row: one more expected value plays one more tick.
    std::vector<int> tickPeriods;
    std::vector<int> periods;
};

class PitchRow : public testing::TestWithParam<PitchRowCase> {};

TEST_P(PitchRow, MovesThePitchOnTheRightTicks) {
    const PitchRowCase& c = GetParam();
    EffectDriver fx(c.linear);
    c.setup(fx.channel());
    auto ticks = fx.row(c.event, static_cast<uint32_t>(c.tickPeriods.size()));
    EXPECT_EQ(field(ticks, [](const ChannelState& s) { return s.tickPeriod; }), c.tickPeriods);
    if (!c.periods.empty()) {
        EXPECT_EQ(field(ticks, [](const ChannelState& s) { return s.period; }), c.periods);
    }
}

// The returned lambda outlives this call, so it captures the period by value; the same holds for
// the two helpers below.
auto at(int32_t period) {
    return [period](ChannelState& ch) { ch.period = period; };
}
// The driver plays no notes, so the target that a note would set is written straight into the
// channel.
auto sliding(int32_t period, int32_t target, uint8_t glissando = 0, int16_t samplePitch = 0) {
    return [=](ChannelState& ch) {
        ch.period = period;
        ch.portaTarget = target;
        ch.glissando = glissando;
        ch.samplePitch = samplePitch;
    };
}
auto vibrating(int32_t period, uint8_t wave, uint8_t pos) {
    return [=](ChannelState& ch) {
        ch.period = period;
        ch.vibratoWave = wave;
        ch.vibratoPos = pos;
    };
}

// In linear mode a semitone is 256 units and a smaller period is a higher pitch, so arpeggio 0x47
// gives -4 x 256 = -1024 and -7 x 256 = -1792. A tone portamento of 0x40 steps by 64 x 16 = 1024,
// which overshoots from 1000 and lands on 0. Vibrato 0x48 has depth 8 x 4 = 32 and speed 4 x 4 =
// 16, so position 16 gives (24 x 32) >> 3 = 96. In period mode a semitone is a factor: 6848 goes
// to 3424 twelve semitones up.
const PitchRowCase kPitchRows[] = {
    // 1xx and 2xx: nothing on the row tick, 16 x xx on each later tick, stopped at the bounds.
    {"PortaUp", true, at(1000), {kPortaUp, 0x10}, {1000, 744, 488, 232}, {1000, 744, 488, 232}},
    {"PortaDown", true, at(1000), {kPortaDown, 0x10}, {1000, 1256, 1512, 1768}, {}},
    {"PortaUpStopsAtMinPeriod",
     true,
     at(-18000),
     {kPortaUp, 0xFF},
     {-18000, -18432, -18432},
     {-18000, -18432, -18432}},
    {"PortaDownStopsAtMaxPeriod", true, at(24000), {kPortaDown, 0x40}, {24000, 24576, 24576}, {}},
    {"PortaInPeriodModeAddsTheSameUnits",
     false,
     at(6848),
     {kPortaUp, 0x01},
     {6848, 6832, 6816},
     {}},
    // 3xx: a step that overshoots lands on the target; from either side; never clamped.
    {"TonePortaDown", true, sliding(1000, 0), {kTonePorta, 0x40}, {1000, 0, 0}, {1000, 0, 0}},
    {"TonePortaUp", true, sliding(-1000, 0), {kTonePorta, 0x20}, {-1000, -488, 0, 0}, {}},
    {"TonePortaWithoutSpeedStays",
     true,
     sliding(1000, 0),
     {kTonePorta, 0x00},
     {1000, 1000, 1000},
     {}},
    {"TonePortaIsNotClamped",
     true,
     sliding(30000, 26000),
     {kTonePorta, 0x10},
     {30000, 29744, 29488},
     {}},
    // Glissando: the sounding pitch holds the sample's nearest semitone, period slides on.
    {"GlissandoLinear",
     true,
     sliding(1000, 0, 1),
     {kTonePorta, 0x20},
     {1024, 512, 0},
     {1000, 488, 0}},
    {"GlissandoLinearWithRelativePitch",
     true,
     sliding(3400, 3072, 1, -3072),
     {kTonePorta, 0x04},
     {3328, 3328, 3328, 3328, 3072, 3072},
     {3400, 3336, 3272, 3208, 3144, 3080}},
    {"GlissandoPeriodMode",
     false,
     sliding(7300, 6848, 1),
     {kTonePorta, 0x10},
     {7255, 6848, 6848},
     {7300, 7044, 6848}},
    // 4xy: offset (w x depth) >> 3 at the position; the position moves on later ticks only.
    // Sine entries 16, 32, 48 are 24, 45, 59.
    {"VibratoSine",
     true,
     vibrating(0, 0, 0),
     {kVibrato, 0x48},
     {0, 0, 96, 180, 236},
     {0, 0, 0, 0, 0}},
    {"VibratoRoundsTowardMinusInfinity", true, vibrating(0, 3, 1), {kVibrato, 0x01}, {-1, -1}, {}},
    {"VibratoDepthZeroChangesNothing",
     true,
     vibrating(500, 0, 64),
     {kVibrato, 0x80},
     {500, 500, 500},
     {}},
    {"VibratoIsClamped", true, vibrating(-18400, 0, 192), {kVibrato, 0x0F}, {-18432}, {}},
    // Arpeggio: offsets 0, x, y semitones, the row tick included.
    {"ArpeggioLinear",
     true,
     at(0),
     {kArpeggio, 0x47},
     {0, -1024, -1792, 0, -1024, -1792},
     {0, 0, 0, 0, 0, 0}},
    {"ArpeggioPeriodModeOctaveHalves", false, at(6848), {kArpeggio, 0xC0}, {6848, 3424, 6848}, {}},
    {"ArpeggioPeriodModeFactors", false, at(6848), {kArpeggio, 0x71}, {6848, 4570, 6463}, {}},
    {"ArpeggioIsClamped", true, at(-18000), {kArpeggio, 0xF0}, {-18000, -18432}, {}},
};

// GoogleTest needs the case names to be unique within a suite and made of letters, digits or
// underscores, because CaseName turns them into test names.
INSTANTIATE_TEST_SUITE_P(Commands, PitchRow, testing::ValuesIn(kPitchRows), CaseName{});

// Several rows of commands from period 0 (linear): where the memories lead the pitch.
struct MemoryCase {
    std::string name;
    std::vector<FxEvent> rows;
    uint32_t speed;
    int32_t period;
};

class PitchMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(PitchMemory, RepeatsOnlyItsOwnLastParameter) {
    const MemoryCase& c = GetParam();
    EffectDriver fx;
    // All rows run on one driver, so the parameter memories and the period carry over from each
    // row to the next.
    for (const FxEvent& e : c.rows) fx.row(e, c.speed);
    EXPECT_EQ(fx.channel().period, c.period);
    // None of these commands adds a passing offset, so after the last tick the sounding pitch must
    // equal the lasting one.
    EXPECT_EQ(fx.channel().tickPeriod, c.period);
}

// Speed decides how often a plain slide moves: at speed 2 there is one later tick, so 0x20 moves
// 32 x 16 = 512 a row and two rows give -1024. The fine slides move once, on the row tick, by 16 a
// digit (E12 is 32) and the extra fine ones by 4 a digit (X12 is 8). Where a command must not
// borrow another's memory, the expected period is that of the first row alone.
const MemoryCase kPitchMemories[] = {
    {"PortaUp100RepeatsThe120Step", {{kPortaUp, 0x20}, {kPortaUp, 0x00}}, 2, -1024},
    {"PortaDown200DoesNotUsePortaUp", {{kPortaUp, 0x20}, {kPortaDown, 0x00}}, 2, -512},
    {"FineUpE10DoesNotUsePortaUp", {{kPortaUp, 0x20}, {kFineUp, 0}}, 2, -512},
    {"FineUpE10RepeatsE12", {{kFineUp, 2}, {kFineUp, 0}}, 1, -64},
    {"FineDownOncePerRow", {{kFineDown, 3}}, 6, 48},
    {"FineDownE20DoesNotUseFineUp", {{kFineUp, 2}, {kFineDown, 0}}, 3, -32},
    {"ExtraFineX10RepeatsX12", {{kExtraFine, 0x12}, {kExtraFine, 0x10}}, 3, -16},
    {"ExtraFineX20DoesNotUseX1", {{kExtraFine, 0x12}, {kExtraFine, 0x20}}, 3, -8},
    {"ExtraFineDown", {{kExtraFine, 0x2F}}, 3, 60},
    {"ExtraFineOtherDigitsDoNothing",
     {{kExtraFine, 0x05}, {kExtraFine, 0x35}, {kExtraFine, 0xF1}},
     3,
     0},
};

INSTANTIATE_TEST_SUITE_P(Commands, PitchMemory, testing::ValuesIn(kPitchMemories), CaseName{});

// Settings that a digit or parameter of 0 keeps.
struct SettingCase {
    std::string name;
    std::vector<FxEvent> rows;
    std::function<int(const ChannelState&)> get;
    int expected;
};

class PitchSetting : public testing::TestWithParam<SettingCase> {};

TEST_P(PitchSetting, KeepsOrTakesTheValue) {
    const SettingCase& c = GetParam();
    EffectDriver fx;
    // The value is read only after the last row, so a case that tests keeping first sets a value
    // other than zero, which a zeroed channel could not show by itself.
    for (const FxEvent& e : c.rows) fx.row(e, 2);
    EXPECT_EQ(c.get(fx.channel()), c.expected);
}

int depth(const ChannelState& c) {
    return c.vibratoDepth;
}
int speed(const ChannelState& c) {
    return c.vibratoSpeed;
}
int wave(const ChannelState& c) {
    return c.vibratoWave;
}
int portaSpeed(const ChannelState& c) {
    return c.portaSpeed;
}

// The expected values are the stored, scaled ones. Vibrato digits are multiplied by 4, so 0x48
// stores speed 16 and depth 32, and A3 stores speed 12. Tone portamento stores 16 times its
// parameter, 0x05 giving 80, while the volume column's F2 stores 2 x 256 = 512. Waveform digits 4
// and 7 end as 0 and 3; the E44 case selects 3 first, so that the 0 is seen to be set.
const SettingCase kPitchSettings[] = {
    {"Vibrato40KeepsTheDepth", {{kVibrato, 0x48}, {kVibrato, 0x40}}, depth, 32},
    {"Vibrato08KeepsTheSpeed", {{kVibrato, 0x48}, {kVibrato, 0x08}}, speed, 16},
    {"VibratoTakesBothDigits", {{kVibrato, 0x48}, {kVibrato, 0xFF}}, depth, 60},
    {"VolumeColumnA0KeepsTheSpeed", {{kNoEffect, 0, 0xA3}, {kNoEffect, 0, 0xA0}}, speed, 12},
    {"VolumeColumnB0KeepsTheDepth", {{kNoEffect, 0, 0xB5}, {kNoEffect, 0, 0xB0}}, depth, 20},
    {"VolumeColumnFxStepIsASemitone", {{kNoEffect, 0, 0xF2}}, portaSpeed, 512},
    {"VolumeColumnF0KeepsTheStep", {{kNoEffect, 0, 0xF2}, {kNoEffect, 0, 0xF0}}, portaSpeed, 512},
    {"TonePorta300KeepsTheStep", {{kTonePorta, 0x05}, {kTonePorta, 0x00}}, portaSpeed, 80},
    {"E44SelectsTheSine", {{kVibratoWave, 3}, {kVibratoWave, 4}}, wave, 0},
    {"E47SelectsTheFallingRamp", {{kVibratoWave, 7}}, wave, 3},
    {"E31TurnsGlissandoOn",
     {{kGlissando, 1}},
     [](const ChannelState& c) { return c.glissando; },
     1},
};

INSTANTIATE_TEST_SUITE_P(Commands, PitchSetting, testing::ValuesIn(kPitchSettings), CaseName{});

TEST(Vibrato, DepthZeroLeavesThePitchAtEveryPositionOfEveryWaveform) {
    for (uint8_t wave = 0; wave < 4; ++wave) {
        for (uint32_t pos = 0; pos < 256; pos += 5) {
            // A new driver for each position starts with depth 0, which the zero depth digit of
            // 0xF0 then keeps; the speed digit moves the position by 15 x 4 = 60 a tick. The loop
            // tries every fifth position, 52 for each waveform.
            EffectDriver fx;
            fx.channel().period = 777;
            fx.channel().vibratoWave = wave;
            fx.channel().vibratoPos = static_cast<uint8_t>(pos);
            for (const ChannelState& s : fx.row({kVibrato, 0xF0}, 3)) {
                ASSERT_EQ(s.tickPeriod, 777) << "waveform " << int{wave} << " position " << pos;
            }
        }
    }
}

TEST(Arpeggio, StepRunsOnAcrossRowsAtASpeedThatIsNoMultipleOfThree) {
    EffectDriver fx;
    // Dividing by -256 turns the linear period into semitones upward: -1792 becomes 7.
    auto period = [](const ChannelState& s) { return s.tickPeriod / -256; };
    EXPECT_EQ(field(fx.row({kArpeggio, 0x47}, 4), period), (std::vector<int>{0, 4, 7, 0}));
    // Four ticks use the steps 0, 1, 2, 0, so this row begins with step 1, the 4 semitones; a step
    // reset at each row would begin with 0 again.
    EXPECT_EQ(field(fx.row({kArpeggio, 0x47}, 4), period), (std::vector<int>{4, 7, 0, 4}));
}

TEST(Arpeggio, ParameterZeroEndsTheCommandAndKeepsTheStep) {
    EffectDriver fx;
    fx.row({kArpeggio, 0x47}, 2);
    auto ticks = fx.row({kArpeggio, 0x00}, 3);
    EXPECT_EQ(fx.channel().activeEffect, 0xFF);
    // The two ticks of the first row moved the step from 0 to 2, and the three ticks of the second
    // leave it there.
    EXPECT_EQ(fx.channel().arpeggioStep, 2);
    EXPECT_EQ(field(ticks, [](const ChannelState& s) { return s.tickPeriod; }),
              (std::vector<int>{0, 0, 0}));
}

TEST(TwoCommandsOnOneEvent, VolumeColumnVibratoAndEffect4RunTheVibratoTwice) {
    EffectDriver fx;
    // Bx sets depth 32, then 4xy (its row handler runs second) sets speed 16 and depth 16;
    // each tick then applies the offset and moves the position twice.
    auto ticks = fx.row({kVibrato, 0x44, 0xB8}, 3);
    // Tick 1 adds 0 at position 0 and (24 x 16) >> 3 = 48 at position 16; tick 2 adds 90 at
    // position 32 and 118 at position 48, which makes 208.
    EXPECT_EQ(field(ticks, [](const ChannelState& s) { return s.tickPeriod; }),
              (std::vector<int>{0, 48, 208}));
    EXPECT_EQ(fx.channel().vibratoPos, 64);
}

// F1 sets the step to 256 and the effect's zero parameter keeps it, so each later tick moves 2 x
// 256 = 512 toward the target, which is 0 in a new driver.
TEST(TwoCommandsOnOneEvent, VolumeColumnAndEffectTonePortaMakeTwoSteps) {
    EffectDriver fx;
    fx.channel().period = 2000;
    auto ticks = fx.row({kTonePorta, 0x00, 0xF1}, 3);
    EXPECT_EQ(field(ticks, [](const ChannelState& s) { return s.period; }),
              (std::vector<int>{2000, 1488, 976}));
}

TEST(PatternDelayRepeat, SlidesAndVibratoMoveOnItsFirstTick) {
    EffectDriver fx;
    fx.row({kPortaUp, 0x10}, 3);
    // The row ended at -512, having moved 256 on two of its three ticks; the repeat moves on all
    // three.
    auto ticks = fx.repeat(3);
    EXPECT_EQ(field(ticks, [](const ChannelState& s) { return s.period; }),
              (std::vector<int>{-768, -1024, -1280}));

    // From here the current work area is that of vib, so fx.channel() would reach the channel of
    // vib; finish with fx before this point.
    EffectDriver vib;
    vib.row({kVibrato, 0x40}, 2);
    EXPECT_EQ(vib.channel().vibratoPos, 16);
    vib.repeat(1);
    EXPECT_EQ(vib.channel().vibratoPos, 32);
}

}  // namespace
}  // namespace kvt::test
