// gus_fixture.h - a work area with a card at 0x220 on the recording test machine.
#ifndef KVT_TESTS_GUS_GUS_FIXTURE_H
#define KVT_TESTS_GUS_GUS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>

#include "gus/gus.h"
#include "gus/volume_ramp.h"
#include "player/work_area.h"
#include "testmachine/card_log.h"
#include "testmachine/test_machine.h"

namespace kvt {

constexpr uint16_t kBase = 0x220;

class GusTest : public ::testing::Test {
  protected:
    GusTest() {
        std::memset(area_, 0, sizeof area_);
        player_work_area = reinterpret_cast<PlayerWorkArea*>(area_);
        state().gusPort = kBase;
    }
    ~GusTest() override { player_work_area = nullptr; }

    CardLog expect() const { return CardLog(kBase); }
    // The card as the player hands it to the driver: the work area's port.
    gf1::Port card() const { return gf1::Port{static_cast<uint16_t>(state().gusPort)}; }
    // With the note of stop requests set, as the note trigger leaves it with every request
    // (the tests set stopVoice by hand).
    void update_voices() {
        work_area().voiceRequests = 1;
        gus_update_voices(card(), work_area().channels, song().channelCount,
                          work_area().rampsNeverEnd, work_area().voiceRequests);
    }
    ChannelState& channel(uint32_t i) { return work_area().channels[i]; }

    TestMachine machine_;

  private:
    alignas(16) uint8_t area_[PLAYER_WORK_AREA_SIZE];
};

}  // namespace kvt

#endif
