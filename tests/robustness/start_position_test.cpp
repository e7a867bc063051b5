// start_position_test.cpp - player_play with any 32-bit start position at or beyond the order
// count plays from the restart position, fresh after player_init and after a stop in the middle
// of a pattern. (Found by the soak: the start 0xFFFFFFFF once read as "no switch pending".)
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/seed_songs.h"
#include "player/player.h"
#include "player/work_area.h"
#include "testmachine/test_machine.h"

namespace kvt::test {
namespace {

constexpr uint32_t kStarts[] = {3, 255, 256, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};

class StartBeyondTheOrders : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StartBeyondTheOrders, PlaysFromTheRestartPosition) {
    TestMachine machine;
    std::vector<uint8_t> image = fuzz::seed_images()[1].bytes;  // orders 0 1 0, restart at 1
    std::vector<uint8_t> area(PLAYER_WORK_AREA_SIZE);
    ASSERT_EQ(player_init(PLAYER_OPTION_PORT_GIVEN, area.data(), 65536, image.data()), 1u);
    ASSERT_EQ(song().orderCount, 3u);
    ASSERT_EQ(song().restartPosition, 1u);
    for (const bool after_a_stop : {false, true}) {
        if (after_a_stop) {
            player_play(0);
            machine.advance(65536 + 20 * state().tickLength);  // a few rows into order 0
            player_stop();
        }
        player_play(GetParam());
        machine.advance(65536);  // the first tick reads the first row
        EXPECT_EQ(player_get_position(), 0x0100) << (after_a_stop ? "after a stop" : "fresh");
        player_stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, StartBeyondTheOrders, ::testing::ValuesIn(kStarts));

}  // namespace
}  // namespace kvt::test
