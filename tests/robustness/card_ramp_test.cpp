// card_ramp_test.cpp - a card that never reports the end of a volume ramp (a broken card, or
// something else at the configured port): the driver's wait runs out, every tick ends, and
// the song goes on.
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/seed_songs.h"
#include "player/player.h"
#include "player/work_area.h"
#include "testmachine/test_machine.h"

namespace kvt::test {
namespace {

constexpr uint8_t kVolumeControlRead = 0x8D;

TEST(CardNeverEndsARamp, EveryTickEndsAndTheSongGoesOn) {
    TestMachine machine;
    machine.fix_card_read(TestMachine::kAnyVoice, kVolumeControlRead, 0x00);  // ramp running
    // About one microsecond per port access, as on the ISA bus, so that the wait costs time.
    machine.set_access_cost(1);
    std::vector<uint8_t> image = fuzz::seed_images()[1].bytes;  // notes on every row
    std::vector<uint8_t> area(PLAYER_WORK_AREA_SIZE);
    ASSERT_EQ(player_init(PLAYER_OPTION_PORT_GIVEN | 0x220, area.data(), 65536, image.data()), 1u);
    player_play(0);
    const uint64_t tick = state().tickLength;

    uint32_t rows[3] = {};
    uint64_t reads[3] = {};
    machine.advance(65536);  // the first tick
    for (uint32_t i = 0; i < 3; ++i) {
        machine.advance(30 * tick);
        EXPECT_EQ(state().inTick, 0u);
        rows[i] = player_get_position() & 0xFF;
        reads[i] = machine.card_reads_of(kVolumeControlRead);
    }
    // The song moves on from row to row...
    EXPECT_GT(rows[1], rows[0]);
    EXPECT_GT(rows[2], rows[1]);
    // ...while every tick's wait runs out: far more reads than voices, but a bounded number.
    const uint64_t per_span = reads[2] - reads[1];
    EXPECT_GT(per_span, uint64_t{1000});
    EXPECT_LT(per_span, uint64_t{30} * 20000);
    player_stop();
}

}  // namespace
}  // namespace kvt::test
