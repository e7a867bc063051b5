// volume_column_test.cpp - the volume-column commands of the volume and panning family,
// alone and together with an effect on the same event.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/player/effects/effect_driver.h"

namespace kvt::test {
namespace {

using kvt::test::PrintTo;

struct ColumnCase {
    std::string name;
    uint8_t volume;
    uint8_t panning;
    std::vector<FxEvent> rows;  // all but the last are played first
    uint32_t speed;
    std::function<int(const ChannelState&)> get;
    std::vector<int> expected;
};

class VolumeColumn : public testing::TestWithParam<ColumnCase> {};

TEST_P(VolumeColumn, ActsOnTheRightTicks) {
    const ColumnCase& c = GetParam();
    EffectDriver fx;
    fx.channel().volume = c.volume;
    fx.channel().panning = c.panning;
    std::vector<ChannelState> ticks;
    for (const FxEvent& e : c.rows) ticks = fx.row(e, c.speed);
    EXPECT_EQ(field(ticks, c.get), c.expected);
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
FxEvent column(uint8_t byte) {
    return {kNoEffect, 0, byte};
}

const ColumnCase kColumns[] = {
    {"Byte10SetsVolume0", 40, 0, {column(0x10)}, 2, tickVol, {0, 0}},
    {"Byte2ASetsVolume26", 40, 0, {column(0x2A)}, 1, vol, {26}},
    {"Byte4FSetsVolume63", 40, 0, {column(0x4F)}, 1, tickVol, {63}},
    {"Byte50SetsVolume64", 0, 0, {column(0x50)}, 1, vol, {64}},
    {"Byte5FSetsVolume64", 0, 0, {column(0x5F)}, 1, tickVol, {64}},
    {"Byte00DoesNothing", 40, 0, {column(0x00)}, 2, vol, {40, 40}},
    // Slides: nothing on the row tick, x on each later tick, stopped at the bounds.
    {"SlideDown65", 40, 0, {column(0x65)}, 3, tickVol, {40, 35, 30}},
    {"SlideDownStopsAt0", 5, 0, {column(0x63)}, 3, vol, {5, 2, 0}},
    {"Byte60SlidesBy0AfterAnEarlierSlide",
     40,
     0,
     {column(0x65), column(0x60)},
     3,
     vol,
     {30, 30, 30}},
    {"SlideUp7AStopsAt64", 50, 0, {column(0x7A)}, 3, tickVol, {50, 60, 64}},
    {"FineDown83OncePerRow", 10, 0, {column(0x83)}, 3, vol, {7, 7, 7}},
    {"FineDownStopsAt0", 5, 0, {column(0x8F)}, 1, tickVol, {0}},
    {"FineUp94StopsAt64", 62, 0, {column(0x94)}, 1, vol, {64}},
    {"ByteCFSetsPanning255", 0, 0, {column(0xCF)}, 1, tickPan, {255}},
    {"ByteC8SetsPanning136", 0, 0, {column(0xC8)}, 1, pan, {136}},
    {"PanLeftD3StopsAt0", 0, 5, {column(0xD3)}, 3, tickPan, {5, 2, 0}},
    {"PanRightE4FromTheCurrentPanning", 0, 100, {column(0xE4)}, 3, tickPan, {100, 104, 108}},
    {"PanRightStopsAt255", 0, 250, {column(0xEF)}, 2, pan, {250, 255}},
    // With an effect on the same event the column runs first: Cxx overrides its volume, and
    // tremolo colours the slid volume.
    {"SetVolumeEffectOverridesTheColumn", 40, 0, {{effect_letter('C'), 0x10, 0x30}}, 1, vol, {16}},
    {"TremoloAppliesToTheSlidVolume", 20, 0, {{0x07, 0x88, 0x74}}, 3, tickVol, {20, 24, 50}},
};

INSTANTIATE_TEST_SUITE_P(Commands, VolumeColumn, testing::ValuesIn(kColumns), CaseName{});

}  // namespace
}  // namespace kvt::test
