// sequencer_test.cpp - tick and row timing, the order list and restart position, and the
// flow effects B, D, E6x, EEx and F alone and in combination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "player/song_setup.h"
#include "tests/player/song_fixture.h"

namespace kvt::test {
namespace {

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;  // (order position, row)

// The default speed is 6, so 19 ticks are three whole rows and the first tick of row 3. The
// counter is 0 on the tick that reads a row and runs up to speed - 1.
TEST(Sequencer, RowsFallEverySpeedTicks) {
    SongFixture f;
    f.load(basic_song(1, 1, 16));
    std::vector<int> rowTicks;
    std::vector<int> counters;
    for (int t = 0; t < 19; ++t) {
        f.tick();
        if (f.player().rowTick) rowTicks.push_back(t);
        counters.push_back(f.player().tickCounter);
    }
    EXPECT_EQ(rowTicks, (std::vector<int>{0, 6, 12, 18}));
    EXPECT_EQ(counters,
              (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(f.player().currentRow, 3u);
}

// The pairs hold order positions, not pattern numbers: position 0 plays pattern 2 here. After the
// last position the song goes on at restartPosition 1, so position 0 is heard only once.
TEST(Sequencer, OrderListRunsOnAndRestarts) {
    Song song = basic_song(1, 3, 2);
    song.orders = {2, 0, 1};
    song.restartPosition = 1;
    SongFixture f;
    f.load(song);
    EXPECT_EQ(f.rows(8), (Rows{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(f.player().patternRows, 2u);
}

// The start order is kept as given and only checked when the first tick moves to it. Position 2 is
// both the restart position and the last one, so it then repeats.
TEST(Sequencer, StartOrderBeyondTheListPlaysFromRestartPosition) {
    Song song = basic_song(1, 3, 2);
    song.restartPosition = 2;
    SongFixture f;
    f.load(song, 7);
    EXPECT_EQ(f.player().orderPosition, 7u);  // until the first tick
    EXPECT_EQ(f.rows(3), (Rows{{2, 0}, {2, 1}, {2, 0}}));
}

// A parameter below 0x20 sets the speed, except that 0 changes nothing; from 0x20 on it sets the
// tempo. The tick length is 2983615 divided by the tempo and cut to an integer: 2983615 / 125
// gives 23868, and 2983615 / 255 gives 11700.
TEST(Sequencer, SetSpeedOrTempo) {
    const struct {
        uint8_t param;
        uint8_t speed;
        uint32_t tickLength;
    } cases[] = {{0x00, 6, 23868}, {0x01, 1, 23868}, {0x1F, 31, 23868},
                 {0x20, 6, 93237}, {0x7D, 6, 23868}, {0xFF, 6, 11700}};
    for (const auto& c : cases) {
        Song song = basic_song(1);
        song.initialTempo = 125;
        put(song, 0, 0, Ev(0).fx('F', c.param));
        SongFixture f;
        f.load(song);
        // One tick is enough, because F takes effect on the tick that reads its row.
        f.tick();
        EXPECT_EQ(f.player().speed, c.speed) << "F " << int(c.param);
        EXPECT_EQ(f.player().tickLength, c.tickLength) << "F " << int(c.param);
    }
}

// Row 0 itself already lasts 3 ticks. If the new speed waited for the next row, the second row
// tick would be 6 instead of 3.
TEST(Sequencer, SpeedChangeActsOnTheRowThatCarriesIt) {
    Song song = basic_song(1);
    put(song, 0, 0, Ev(0).fx('F', 3));
    SongFixture f;
    f.load(song);
    std::vector<int> rowTicks;
    for (int t = 0; t < 7; ++t) {
        f.tick();
        if (f.player().rowTick) rowTicks.push_back(t);
    }
    EXPECT_EQ(rowTicks, (std::vector<int>{0, 3, 6}));
}

// Ticks from the first tick to the tick that reads the row after row 0.
int ticks_of_first_row(SongFixture& f) {
    // This tick reads row 0 and counts as tick 0, so the t returned below is the number of ticks
    // row 0 lasted, delay repeats included.
    f.tick();
    for (int t = 1; t < 1000; ++t) {
        f.tick();
        if (f.player().rowTick) return t;
    }
    // No second row within 999 more ticks: the caller's comparison fails instead of the test
    // hanging.
    return -1;
}

// EEx plays the row x more times, so it lasts (1 + x) * speed ticks: EE2 gives 3 * 6 = 18. With
// EE3 on channel 0 and EE1 on channel 2, the later channel overwrites the earlier one: 2 * 6 = 12.
TEST(Sequencer, PatternDelayHoldsTheRow) {
    const struct {
        std::string name;
        std::vector<SongEvent> events;
        int ticks;
    } cases[] = {
        {"EE2 at speed 6", {Ev(1).ext(0xE, 2)}, 18},
        {"two EE: the higher channel counts", {Ev(0).ext(0xE, 3), Ev(2).ext(0xE, 1)}, 12},
        {"EE0", {Ev(0).ext(0xE, 0)}, 6},
    };
    for (const auto& c : cases) {
        Song song = basic_song(3);
        for (const SongEvent& e : c.events) put(song, 0, 0, e);
        SongFixture f;
        f.load(song);
        EXPECT_EQ(ticks_of_first_row(f), c.ticks) << c.name;
        // Read on the tick that starts the next row: the delay must be used up by then, or it
        // would hold that row as well.
        EXPECT_EQ(f.player().patternDelay, 0) << c.name;
    }
}

// The held row spans ticks 0 to 11, and its repeat at tick 6 is not a new row. Work tied to
// rowTick therefore runs once, however long the delay.
TEST(Sequencer, PatternDelayRepeatsHaveNoRowTick) {
    Song song = basic_song(1);
    put(song, 0, 0, Ev(0).ext(0xE, 1));
    SongFixture f;
    f.load(song);
    std::vector<int> rowTick;
    for (int t = 0; t < 13; ++t) {
        f.tick();
        rowTick.push_back(f.player().rowTick);
    }
    EXPECT_EQ(rowTick, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(f.player().currentRow, 1u);
}

// One song and the path it should take. The patterns have the same number of rows and are played
// in order; expected may begin in the middle of the song, at the first row that matters.
struct FlowCase {
    std::string name;
    uint32_t patterns, rows;
    uint32_t restart;
    struct At {
        uint32_t pattern, row;
        SongEvent event;
    };
    std::vector<At> events;
    Rows expected;  // the rows read from the first tick on
};

// The effects of a row run in channel order, so the last writer wins. B sets the order and puts
// the row back to 0, which drops an earlier D12; D sets the row but keeps an order already chosen
// by B or a pattern loop. D reads its parameter as tens and units without checking the digits:
// 0x1A is 10 + 10 = 20, and 0xFF is 150 + 15 = 165.
TEST(Sequencer, FlowEffectCombinations) {
    const FlowCase cases[] = {
        {"D10 on the last row goes to row 10 of the next order",
         2,
         16,
         0,
         {{0, 15, Ev(0).fx('D', 0x10)}},
         {{0, 14}, {0, 15}, {1, 10}, {1, 11}}},
        {"D on the last order position goes to the restart position",
         2,
         4,
         1,
         {{1, 1, Ev(0).fx('D', 0x00)}},
         {{1, 0}, {1, 1}, {1, 0}, {1, 1}}},
        {"D1A means row 20", 2, 32, 0, {{0, 0, Ev(0).fx('D', 0x1A)}}, {{0, 0}, {1, 20}}},
        {"DFF (row 165) beyond the rows starts the pattern at row 0",
         2,
         32,
         0,
         {{0, 0, Ev(0).fx('D', 0xFF)}},
         {{0, 0}, {1, 0}, {1, 1}}},
        {"B05 on channel 3 after D12 on channel 1",
         6,
         16,
         0,
         {{0, 0, Ev(1).fx('D', 0x12)}, {0, 0, Ev(3).fx('B', 5)}},
         {{0, 0}, {5, 0}}},
        {"D12 on channel 3 after B05 on channel 1",
         6,
         16,
         0,
         {{0, 0, Ev(1).fx('B', 5)}, {0, 0, Ev(3).fx('D', 0x12)}},
         {{0, 0}, {5, 12}}},
        {"B to the order being played restarts its pattern",
         2,
         4,
         0,
         {{0, 2, Ev(0).fx('B', 0)}},
         {{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 1}}},
        {"B beyond the order list goes to the restart position",
         3,
         4,
         1,
         {{0, 0, Ev(0).fx('B', 9)}},
         {{0, 0}, {1, 0}, {1, 1}}},
        {"a pattern loop and a break on a higher channel: the loop's order, the break's row",
         2,
         8,
         0,
         {{0, 2, Ev(0).ext(6, 0)}, {0, 3, Ev(0).ext(6, 1)}, {0, 3, Ev(1).fx('D', 0x05)}},
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 5}, {0, 6}}},
        {"EE and D on one row: the break follows the delay",
         2,
         8,
         0,
         {{0, 0, Ev(0).ext(0xE, 1)}, {0, 0, Ev(1).fx('D', 0x03)}},
         {{0, 0}, {1, 3}}},
    };
    for (const FlowCase& c : cases) {
        Song song = basic_song(4, c.patterns, c.rows);
        song.restartPosition = c.restart;
        for (const auto& at : c.events) put(song, at.pattern, at.row, at.event);
        SongFixture f;
        f.load(song);
        // The 40 extra rows leave room for the rows before the window: the first case starts at
        // row 14 and still needs four rows from there.
        Rows played = f.rows(static_cast<uint32_t>(c.expected.size() + 40));
        // Start comparing where the expectation starts (some skip the first rows).
        auto from = std::find(played.begin(), played.end(), c.expected.front());
        // Has to stop the test here, since the window below is built from this iterator and would
        // run past the end.
        ASSERT_NE(from, played.end()) << c.name;
        Rows window(from, from + static_cast<long>(c.expected.size()));
        EXPECT_EQ(window, c.expected) << c.name;
    }
}

// The flow cases compare only rows, so they would not notice a break that cuts the delay short.
// Here the ticks count too: 2 * 6 = 12 before order 1, row 3.
TEST(Sequencer, PatternDelayThenBreakTakesAllItsTicks) {
    Song song = basic_song(2, 2, 8);
    put(song, 0, 0, Ev(0).ext(0xE, 1));
    put(song, 0, 0, Ev(1).fx('D', 0x03));
    SongFixture f;
    f.load(song);
    EXPECT_EQ(ticks_of_first_row(f), 12);
    EXPECT_EQ(f.player().orderPosition, 1u);
    EXPECT_EQ(f.player().currentRow, 3u);
}

std::vector<uint32_t> rows_of(const Rows& rows) {
    std::vector<uint32_t> out;
    for (const auto& r : rows) out.push_back(r.second);
    return out;
}

// E6x repeats the section x more times, so E62 plays rows 4 to 7 three times. Once that loop is
// done, the loop start moves to the row after it, row 8. That is why the E62 on row 12 repeats
// rows 8 to 12 and does not go back to row 4.
TEST(Sequencer, PatternLoopPlaysTheSectionAgain) {
    Song song = basic_song(2, 2, 16);
    put(song, 0, 4, Ev(1).ext(6, 0));
    put(song, 0, 7, Ev(1).ext(6, 2));
    put(song, 0, 12, Ev(1).ext(6, 2));  // no new E6 0: loops back to row 8
    SongFixture f;
    f.load(song);
    const std::vector<uint32_t> expected = {0,  1,  2, 3, 4,  5,  6,  7,  4,  5, 6, 7,
                                            4,  5,  6, 7, 8,  9,  10, 11, 12, 8, 9, 10,
                                            11, 12, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(rows_of(f.rows(static_cast<uint32_t>(expected.size()))), expected);
    // rows() carries on where the last call stopped, so this is the row after row 15: the finished
    // loops leave no jump behind.
    EXPECT_EQ(f.rows(1), (Rows{{1, 0}}));
}

// The loop start is row 0 until an E60 sets it, so rows 0 to 2 play twice.
TEST(Sequencer, PatternLoopWithoutStartLoopsToRowZero) {
    Song song = basic_song(1, 1, 8);
    put(song, 0, 2, Ev(0).ext(6, 1));
    SongFixture f;
    f.load(song);
    EXPECT_EQ(rows_of(f.rows(7)), (std::vector<uint32_t>{0, 1, 2, 0, 1, 2, 3}));
}

TEST(Sequencer, LoopStateIsClearedWhenTheOrderChangesAndKeptOtherwise) {
    Song song = basic_song(1, 2, 4);
    put(song, 0, 1, Ev(0).ext(6, 0));
    SongFixture f;
    f.load(song);
    f.rows(2);
    EXPECT_EQ(f.channel(0).loopRow, 1);
    // Set by hand, since E60 alone starts no count; with a nonzero value, a clearing at the wrong
    // time shows.
    f.channel(0).loopCount = 1;
    // B to the order being played is a jump within it: the loop state stays.
    f.player().jumpOrder = 0;
    f.rows(1);
    EXPECT_EQ(f.channel(0).loopRow, 1);
    EXPECT_EQ(f.channel(0).loopCount, 1);
    f.player().jumpOrder = 1;
    f.rows(1);
    EXPECT_EQ(f.channel(0).loopRow, 0);
    EXPECT_EQ(f.channel(0).loopCount, 0);
}

// The active volume command is the high digit of the volume byte, 6 for 0x65. For the effect, 0xFF
// means that none is active.
TEST(Sequencer, RowReadingSetsTheActiveCommands) {
    Song song = basic_song(2);
    put(song, 0, 0, Ev(0).vol(0x65).fx('B', 0));
    put(song, 0, 0, Ev(1).effect(0x34, 0x12));
    put(song, 0, 1, Ev(1).fx('A', 0x01));
    SongFixture f;
    f.load(song);
    f.rows(1);
    EXPECT_EQ(f.channel(0).activeVolumeCommand, 6);
    EXPECT_EQ(f.channel(0).activeEffect, 0x0B);
    EXPECT_EQ(f.channel(1).activeEffect, 0xFF);  // 0x34 and up run nothing
    EXPECT_EQ(f.player().jumpOrder, 0);
    // Takes back the jump that B00 asked for, -1 being no jump, so that the song goes on to row 1
    // instead of reading row 0 again.
    f.player().jumpOrder = -1;
    // With the row tick these make up the six ticks of row 0; the next tick reads row 1.
    f.ticks(5);
    EXPECT_EQ(f.channel(0).activeVolumeCommand, 6);  // for the whole row
    f.rows(1);
    // A row without an event for the channel ends its volume-column command.
    EXPECT_EQ(f.channel(0).activeVolumeCommand, 0);
    EXPECT_EQ(f.channel(0).activeEffect, 0xFF);
    EXPECT_EQ(f.channel(1).activeEffect, 0x0A);
}

}  // namespace
}  // namespace kvt::test

namespace kvt::test {
namespace {

// reset_song() prepares the first tick instead of moving there itself: the start order is left as
// a pending jump, and the tick counter is set to speed - 1 = 3, so the next tick reads a row.
// Master volume and pattern delay are left alone.
TEST(Sequencer, ResetClearsChannelsAndKeepsTheCallersFields) {
    Song song = basic_song(2);
    song.initialSpeed = 4;
    song.initialTempo = 32;
    for (uint32_t c = 0; c < 32; ++c) song.channelPanning[c] = static_cast<uint8_t>(3 * c);
    put(song, 0, 0, Ev(0).note(49, 1).ext(0xE, 2));
    SongFixture f;
    f.load(song);
    // Stays inside row 0, which lasts 4 ticks per pass, so the delay of 2 from EE2 is still
    // unspent and the counter is 2, not yet the 3 expected after the reset.
    f.ticks(3);
    f.player().masterVolume = 20;
    f.player().syncValue = 9;
    f.player().globalVolume = 5;
    reset_song(1);
    EXPECT_EQ(f.player().masterVolume, 20);
    EXPECT_EQ(f.player().patternDelay, 2);
    EXPECT_EQ(f.player().globalVolume, 64);
    EXPECT_EQ(f.player().syncValue, 0);
    EXPECT_EQ(f.player().speed, 4);
    EXPECT_EQ(f.player().tickCounter, 3);
    EXPECT_EQ(f.player().tickLength, 2983615u / 32);
    EXPECT_EQ(f.player().orderPosition, 1u);
    EXPECT_EQ(f.player().jumpOrder, 1);
    EXPECT_EQ(f.player().currentRow, 0u);
    EXPECT_EQ(f.player().jumpRow, 0u);
    // Every channel, also those past channelCount: zero but for its panning.
    for (uint32_t c = 0; c < 32; ++c) {
        ChannelState expected;
        std::memset(&expected, 0, sizeof expected);  // padding included
        expected.panning = static_cast<uint8_t>(3 * c);
        EXPECT_EQ(std::memcmp(&f.channel(c), &expected, sizeof expected), 0) << "channel " << c;
    }
}

// If each channel did its row and tick work in one go, channel 0 would be computed before G on
// channel 1 and still use global volume 64, giving 128 instead of 64.
TEST(Sequencer, RowWorkOfAllChannelsComesBeforeAnyTickWork) {
    Song song = basic_song(2);
    put(song, 0, 0, Ev(0).note(49, 1).vol(0x50));
    put(song, 0, 0, Ev(1).fx('G', 0x20));  // global volume 32, set by a higher channel
    SongFixture f;
    f.load(song);
    f.tick();
    EXPECT_EQ(f.channel(0).tickVolume, 64);  // 64 x 32/64 on a 0..128 scale
}

}  // namespace
}  // namespace kvt::test
