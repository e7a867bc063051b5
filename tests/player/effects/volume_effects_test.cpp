// volume_effects_test.cpp - the volume and panning commands tick by tick: slides and their
// shared memory, tremolo, tremor, set volume, fine slides, note cut, global volume, panning.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/player/effects/effect_driver.h"

namespace kvt::test {
namespace {

using kvt::test::PrintTo;

constexpr uint8_t kTonePortaSlide = 0x05;
constexpr uint8_t kVibratoSlide = 0x06;
constexpr uint8_t kTremolo = 0x07;
constexpr uint8_t kSetPanning = 0x08;
constexpr uint8_t kVolumeSlide = effect_letter('A');
constexpr uint8_t kSetVolume = effect_letter('C');
constexpr uint8_t kPanningSlide = effect_letter('P');
constexpr uint8_t kTremor = effect_letter('T');
constexpr uint8_t kTremoloWave = effect_extended(7);
constexpr uint8_t kCoarsePanning = effect_extended(8);
constexpr uint8_t kFineVolumeUp = effect_extended(0xA);
constexpr uint8_t kFineVolumeDown = effect_extended(0xB);
constexpr uint8_t kNoteCut = effect_extended(0xC);

// A channel prepared by `setup`, then rows of events at one speed: one field on every tick
// of the last row.
struct ChannelCase {
    std::string name;
    std::function<void(ChannelState&)> setup;
    std::vector<FxEvent> rows;  // all but the last are played first
    uint32_t speed;
    std::function<int(const ChannelState&)> get;
    std::vector<int> expected;
};

class VolumeRow : public testing::TestWithParam<ChannelCase> {};

TEST_P(VolumeRow, ChangesTheValueOnTheRightTicks) {
    const ChannelCase& c = GetParam();
    EffectDriver fx;
    c.setup(fx.channel());
    std::vector<ChannelState> ticks;
    for (const FxEvent& e : c.rows) ticks = fx.row(e, c.speed);
    EXPECT_EQ(field(ticks, c.get), c.expected);
    // Whatever a tick does to the volume, it stays within range; tremolo and tremor leave
    // the lasting volume alone.
    for (const ChannelState& s : ticks) {
        EXPECT_LE(s.volume, 64);
        EXPECT_LE(s.tickVolume, 64);
    }
}

auto volume(uint8_t v) {
    return [v](ChannelState& ch) { ch.volume = v; };
}
auto panning(uint8_t p) {
    return [p](ChannelState& ch) { ch.panning = p; };
}
auto tremolo(uint8_t v, uint8_t wave, uint8_t pos) {
    return [=](ChannelState& ch) {
        ch.volume = v;
        ch.tremoloWave = wave;
        ch.tremoloPos = pos;
    };
}
int vol(const ChannelState& c) {
    return c.volume;
}
int tickVol(const ChannelState& c) {
    return c.tickVolume;
}
int pan(const ChannelState& c) {
    return c.panning;
}
int tickPan(const ChannelState& c) {
    return c.tickPanning;
}

const ChannelCase kVolumeRows[] = {
    // Axy: nothing on the row tick; up by x, else down by y, on every later tick.
    {"A0FSlidesDownBy15", volume(40), {{kVolumeSlide, 0x0F}}, 4, tickVol, {40, 25, 10, 0}},
    {"AF0SlidesUpBy15", volume(40), {{kVolumeSlide, 0xF0}}, 4, vol, {40, 55, 64, 64}},
    {"AFFActsAsAF0", volume(40), {{kVolumeSlide, 0xFF}}, 3, vol, {40, 55, 64}},
    {"A00RepeatsTheLastA",
     volume(40),
     {{kVolumeSlide, 0x03}, {kVolumeSlide, 0x00}},
     3,
     vol,
     {34, 31, 28}},
    {"A00RepeatsThe6xyParameter",
     volume(40),
     {{kVibratoSlide, 0x20}, {kVolumeSlide, 0x00}},
     2,
     vol,
     {42, 44}},
    {"500RepeatsTheAParameter",
     volume(40),
     {{kVolumeSlide, 0x01}, {kTonePortaSlide, 0x00}},
     2,
     vol,
     {39, 38}},
    // 7xy: the waveform's offset (w x depth) >> 6 on tickVolume alone, within 0..64.
    {"TremoloDepthZero", tremolo(30, 0, 64), {{kTremolo, 0x80}}, 3, tickVol, {30, 30, 30}},
    {"TremoloSine", tremolo(30, 0, 0), {{kTremolo, 0x48}}, 4, tickVol, {30, 30, 42, 52}},
    {"TremoloLeavesVolume", tremolo(30, 0, 0), {{kTremolo, 0x48}}, 4, vol, {30, 30, 30, 30}},
    {"TremoloStopsAt64", tremolo(60, 0, 64), {{kTremolo, 0x0F}}, 2, tickVol, {64, 64}},
    {"TremoloStopsAt0", tremolo(10, 0, 144), {{kTremolo, 0x0F}}, 1, tickVol, {0}},
    {"TremoloRoundsTowardMinusInfinity", tremolo(10, 3, 1), {{kTremolo, 0x01}}, 1, tickVol, {9}},
    {"TremoloWaveE75IsTheRisingRamp",
     tremolo(10, 0, 64),
     {{kTremoloWave, 5}, {kTremolo, 0x04}},
     1,
     tickVol,
     {18}},
    // Txy: sounds for x + 1 counts, silent for y + 1; the row tick does not count.
    {"TremorT11AtSpeed9",
     volume(50),
     {{kTremor, 0x11}},
     9,
     tickVol,
     {50, 50, 50, 0, 0, 50, 50, 0, 0}},
    {"TremorT00WithoutEarlierTSilences", volume(50), {{kTremor, 0x00}}, 3, tickVol, {0, 0, 0}},
    {"TremorT00ContinuesAndPausesOnTheRowTick",
     volume(50),
     {{kTremor, 0x11}, {kTremor, 0x00}},
     3,
     tickVol,
     {0, 0, 0}},
    {"TremorLeavesVolume", volume(50), {{kTremor, 0x11}}, 5, vol, {50, 50, 50, 50, 50}},
    // Cxx, EAx, EBx, ECx.
    {"C20SetsVolume32", volume(10), {{kSetVolume, 0x20}}, 2, tickVol, {32, 32}},
    {"C80Gives64", volume(10), {{kSetVolume, 0x80}}, 1, vol, {64}},
    {"EAxOncePerRow", volume(10), {{kFineVolumeUp, 5}}, 3, vol, {15, 15, 15}},
    {"EA0RepeatsEA", volume(10), {{kFineVolumeUp, 5}, {kFineVolumeUp, 0}}, 1, vol, {20}},
    {"EAxStopsAt64", volume(62), {{kFineVolumeUp, 5}}, 1, vol, {64}},
    {"EB0RepeatsEBNotEA",
     volume(30),
     {{kFineVolumeUp, 5}, {kFineVolumeDown, 3}, {kFineVolumeDown, 0}},
     1,
     vol,
     {29}},
    {"EBxStopsAt0", volume(2), {{kFineVolumeDown, 5}}, 1, tickVol, {0}},
    {"EC2CutsAtTick2", volume(40), {{kNoteCut, 2}}, 4, tickVol, {40, 40, 0, 0}},
    {"EC0DoesNothingOnARowReadNormally", volume(40), {{kNoteCut, 0}}, 3, vol, {40, 40, 40}},
    {"ECxBeyondSpeedNeverCuts", volume(40), {{kNoteCut, 6}}, 6, vol, {40, 40, 40, 40, 40, 40}},
    // 8xx, E8x, Pxy.
    {"SetPanning", panning(0), {{kSetPanning, 0xC3}}, 2, tickPan, {0xC3, 0xC3}},
    {"E8FGives255", panning(0), {{kCoarsePanning, 0xF}}, 1, pan, {255}},
    {"E88Gives136", panning(0), {{kCoarsePanning, 0x8}}, 1, tickPan, {136}},
    {"P04MovesRightBy4", panning(100), {{kPanningSlide, 0x04}}, 3, tickPan, {100, 104, 108}},
    {"P40MovesLeftBy4", panning(100), {{kPanningSlide, 0x40}}, 3, pan, {100, 96, 92}},
    {"PxyWithBothDigitsMovesLeft", panning(100), {{kPanningSlide, 0x44}}, 2, pan, {100, 96}},
    {"P00RepeatsTheLastP",
     panning(100),
     {{kPanningSlide, 0x02}, {kPanningSlide, 0x00}},
     2,
     pan,
     {102, 104}},
    {"PanningSlideStopsAt255", panning(250), {{kPanningSlide, 0x0F}}, 3, pan, {250, 255, 255}},
    {"PanningSlideStopsAt0", panning(5), {{kPanningSlide, 0xF0}}, 2, pan, {5, 0}},
};

INSTANTIATE_TEST_SUITE_P(Commands, VolumeRow, testing::ValuesIn(kVolumeRows), CaseName{});

// The global volume: G and H, on the song-wide value; tickVolume is not touched.
struct GlobalCase {
    std::string name;
    uint8_t start;
    std::vector<FxEvent> rows;
    uint32_t speed;
    std::vector<uint8_t> expected;  // after each tick of the last row
};

class GlobalVolume : public testing::TestWithParam<GlobalCase> {};

TEST_P(GlobalVolume, FollowsGAndH) {
    const GlobalCase& c = GetParam();
    EffectDriver fx;
    fx.player().globalVolume = c.start;
    fx.channel().volume = 33;
    std::vector<ChannelState> ticks;
    for (const FxEvent& e : c.rows) ticks = fx.row(e, c.speed);
    EXPECT_EQ(fx.globalVolumes(), c.expected);
    for (const ChannelState& s : ticks) EXPECT_EQ(s.tickVolume, s.volume);
}

constexpr uint8_t kSetGlobal = effect_letter('G');
constexpr uint8_t kGlobalSlide = effect_letter('H');

const GlobalCase kGlobalCases[] = {
    {"G20", 64, {{kSetGlobal, 0x20}}, 2, {32, 32}},
    {"G50Gives64", 10, {{kSetGlobal, 0x50}}, 1, {64}},
    {"H0FSlidesDownOnLaterTicks", 64, {{kGlobalSlide, 0x0F}}, 3, {64, 49, 34}},
    {"HF0StopsAt64", 60, {{kGlobalSlide, 0xF0}}, 3, {60, 64, 64}},
    {"HStopsAt0", 20, {{kGlobalSlide, 0x0F}}, 3, {20, 5, 0}},
    {"H00RepeatsTheLastH", 64, {{kGlobalSlide, 0x02}, {kGlobalSlide, 0x00}}, 2, {62, 60}},
    {"H00DoesNotUseTheVolumeSlideMemory",
     64,
     {{kVolumeSlide, 0x02}, {kGlobalSlide, 0x00}},
     2,
     {64, 64}},
};

INSTANTIATE_TEST_SUITE_P(Commands, GlobalVolume, testing::ValuesIn(kGlobalCases), CaseName{});

TEST(PatternDelayRepeat, VolumeSlidesAndNoteCutActOnItsFirstTick) {
    EffectDriver slide;
    slide.channel().volume = 40;
    slide.row({kVolumeSlide, 0x01}, 3);
    EXPECT_EQ(field(slide.repeat(3), vol), (std::vector<int>{37, 36, 35}));

    EffectDriver cut;
    cut.channel().volume = 40;
    cut.row({kNoteCut, 0}, 3);
    EXPECT_EQ(cut.channel().volume, 40);
    EXPECT_EQ(field(cut.repeat(2), vol), (std::vector<int>{0, 0}));
}

TEST(PatternDelayRepeat, TremorCountsOnItsFirstTick) {
    EffectDriver fx;
    fx.channel().volume = 50;
    fx.row({kTremor, 0x01}, 2);  // on for one count, off for two; the row ends at count 1
    EXPECT_EQ(field(fx.repeat(3), tickVol), (std::vector<int>{0, 0, 50}));
}

}  // namespace
}  // namespace kvt::test
