// reset_test.cpp - reset, start and stop of the card, and silence without a card.
#include "tests/gus/gus_fixture.h"

namespace kvt {
namespace {

// The accesses expected of one full reset. The argument is the finished register value, 0xC0 |
// (voices - 1): 14 voices give 0xCD.
CardLog reset_log(uint8_t activeVoicesValue) {
    CardLog log(kBase);
    log.write8(0x4C, 0x00).delay().delay().write8(0x4C, 0x01).delay().delay();
    log.write8(0x0E, activeVoicesValue);
    // All 32 voices are quieted whatever the active count; each is selected first because the
    // voice registers act on the selected voice.
    for (uint8_t voice = 0; voice < 32; ++voice) {
        log.select(voice).write16(0x09, 0x0000).write8_twice(0x00, 0x03).write8_twice(0x0D, 0x03);
        log.write8(0x06, 0x3F).delay();
    }
    return log.write8(0x4C, 0x07).select(0).out(0x000, 0x08);
}

TEST_F(GusTest, ResetTakesAtLeastFourteenVoicesAndStopsAllThirtyTwo) {
    struct Case {
        uint32_t wanted;
        uint32_t active;
        uint8_t registerValue;
    };
    // 10 is raised to the minimum of 14; the other counts pass unchanged.
    for (Case c :
         {Case{10, 14, 0xCD}, Case{14, 14, 0xCD}, Case{20, 20, 0xD3}, Case{32, 32, 0xDF}}) {
        machine_.clear_log();
        EXPECT_EQ(gus_reset(card(), c.wanted), c.active) << c.wanted << " voices";
        EXPECT_EQ(machine_.log(), reset_log(c.registerValue).lines()) << c.wanted << " voices";
    }
}

TEST_F(GusTest, StartResetsForTheChannelsAndTurnsLineInOff) {
    song().channelCount = 18;
    EXPECT_EQ(gus_start(card(), song().channelCount), 18u);
    // 18 voices give 0xC0 | 17 = 0xD1. The mix value then goes from the reset's 0x08 to 0x09,
    // whose bit 0 turns line input off.
    EXPECT_EQ(machine_.log(), reset_log(0xD1).select(0).out(0x000, 0x09).lines());
}

TEST_F(GusTest, StopResetsWithFourteenVoices) {
    // With 32 channels, a stop that reused the channel count could not return 14.
    song().channelCount = 32;
    gus_start(card(), song().channelCount);
    machine_.clear_log();
    EXPECT_EQ(gus_stop(card()), 14u);
    EXPECT_EQ(machine_.log(), reset_log(0xCD).lines());
}

TEST_F(GusTest, WithoutACardNothingTouchesAPort) {
    state().gusPort = 0;
    song().channelCount = 4;
    ChannelState& ch = channel(0);
    // Stop, load and restart are all pending and update_voices() sets their note, so only the zero
    // port can hold the driver back.
    ch.voiceUsed = 1;
    ch.stopVoice = 1;
    ch.loadAddresses = 1;
    ch.startOffset = 0;
    const uint8_t data[64] = {};
    EXPECT_EQ(gus_start(card(), song().channelCount), 0u);
    gus_upload(card(), data, sizeof data);
    update_voices();
    EXPECT_EQ(gus_stop(card()), 0u);
    EXPECT_TRUE(machine_.accesses().empty());
    // The requests stay as the sequencer left them.
    EXPECT_EQ(ch.stopVoice, 1);
    EXPECT_EQ(ch.loadAddresses, 1);
    // 0 is still a pending restart; a restart that was taken leaves -1.
    EXPECT_EQ(ch.startOffset, 0);
}

}  // namespace
}  // namespace kvt
