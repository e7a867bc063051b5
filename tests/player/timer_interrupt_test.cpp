// timer_interrupt_test.cpp - tick scheduling, chaining, the clock, tempo changes, dropped
// ticks and removal, as the PC sees them.
#include "host/hosted/machine.h"
#include "player/timer.h"
#include "tests/player/timer_fixture.h"

namespace kvt {
namespace {

using Lines = std::vector<std::string>;

struct Schedule {
    uint8_t tempo;
    uint32_t maxPeriod;
    std::vector<uint64_t> intervals;  // from one tick to the next, repeating
};

std::vector<uint64_t> repeat(std::vector<uint64_t> part, size_t times) {
    std::vector<uint64_t> all;
    for (size_t i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(TimerTest, InterruptsFallOnTickBoundariesWithinTheLongestPeriod) {
    std::vector<uint64_t> short256(93, 256);
    short256.push_back(60);
    const Schedule cases[] = {
        {125, 65536, {23868}},
        {32, 65536, {65536, 27701}},
        {125, 256, short256},
        {255, 11700, {11700}},  // the period exactly the longest allowed
    };
    for (const Schedule& c : cases) {
        SCOPED_TRACE(testing::Message() << "tempo " << int{c.tempo} << ", longest " << c.maxPeriod);
        fresh_machine();
        start(quiet_song(c.tempo), c.maxPeriod);
        uint64_t tick = 2983615 / c.tempo;
        machine_->advance(65536 + 4 * tick);
        std::vector<uint64_t> interrupts = interrupt_times();
        // The first interrupt ends the full period started at installation; it is a tick.
        ASSERT_FALSE(interrupts.empty());
        EXPECT_EQ(interrupts[0], 65536u);
        EXPECT_EQ(differences(interrupts), repeat(c.intervals, 4));
        std::vector<uint64_t> ticks = tick_times();
        ASSERT_EQ(ticks.size(), 5u);
        EXPECT_EQ(ticks[0], 65536u);
        EXPECT_EQ(differences(ticks), std::vector<uint64_t>(4, tick));
        player_stop();
    }
}

TEST_F(TimerTest, PreviousHandlerRunsAtTheFirstInterruptAfterEveryFullPeriod) {
    for (uint32_t maxPeriod : {65536u, 256u, 1000u}) {
        SCOPED_TRACE(testing::Message() << "longest " << maxPeriod);
        fresh_machine();
        start(quiet_song(32), maxPeriod);
        std::vector<uint64_t> calledAt;
        uint64_t calls = 0;
        while (machine_->now() - installedAt_ < 10 * 65536) {
            machine_->advance(machine_->chips().counts_to_next_pulse());
            if (machine_->bios_timer_calls() != calls) {
                calls = machine_->bios_timer_calls();
                calledAt.push_back(machine_->now() - installedAt_);
            }
        }
        // Exactly at the first interrupt at or after each multiple of 65,536 counts.
        std::vector<uint64_t> expected;
        for (uint64_t t : interrupt_times())
            if (t >= (expected.size() + 1) * 65536) expected.push_back(t);
        EXPECT_EQ(calledAt, expected);
        EXPECT_EQ(calledAt.size(), 10u);
        player_stop();
    }
}

TEST_F(TimerTest, InterruptEndsTheInterruptThenProgramsTheNextInterval) {
    start(quiet_song(125), 65536);
    EXPECT_EQ(machine_->log_of_ports(0x20, 0x43),
              (Lines{"out8 0x043 0x34", "out8 0x040 0x00", "out8 0x040 0x00"}));
    machine_->clear_log();
    machine_->advance(65536);
    // 23,868 = 0x5D3C. The previous handler was called first (it ends its own interrupt in
    // the 8259, unrecorded); the player's end of interrupt follows anyway.
    Lines timerPorts{"out8 0x020 0x20", "out8 0x043 0x34", "out8 0x040 0x3C", "out8 0x040 0x5D"};
    EXPECT_EQ(machine_->log_of_ports(0x20, 0x43), timerPorts);
    EXPECT_EQ(machine_->bios_timer_calls(), 1u);
    // The bookkeeping ran before the tick's card update.
    EXPECT_EQ(machine_->log()[4], "out8 0x322 0x00");
}

TEST_F(TimerTest, ClockPassesZeroAtTheSecondTick) {
    start(quiet_song(125), 65536);
    const uint32_t tick = 23868;
    struct Case {
        uint64_t at;  // counts since installation
        uint32_t clock;
    };
    const Case cases[] = {
        {0, 0xFFFF0000u - tick},
        {1, 0xFFFF0000u - tick + 1},
        {65535, 0xFFFF0000u - tick + 65535},
        {65536, 0u - tick},  // the first tick
        {65536 + 100, 0u - tick + 100},
        {65536 + tick, 0},  // the second tick
        {65536 + tick + 5, 5},
        {65536 + 3 * tick + 17, 2 * tick + 17},
    };
    for (const Case& c : cases) {
        machine_->advance(installedAt_ + c.at - machine_->now());
        EXPECT_EQ(player_get_timer(), c.clock) << c.at << " counts after installation";
    }
    // The clock is read through the latch, with interrupts held off and given back.
    machine_->clear_log();
    (void)player_get_timer();
    EXPECT_EQ(machine_->log(), (Lines{"out8 0x043 0x00", "in8 0x040 0x2B", "in8 0x040 0x5D"}));
    EXPECT_TRUE(machine_->interrupts_enabled());
}

TEST_F(TimerTest, TempoChangeTakesEffectFromTheNextTickOn) {
    // Row 0, read at the first tick, sets tempo 64: 46,618 counts a tick.
    SongEvent setTempo;
    setTempo.effect = 0x0F;
    setTempo.param = 64;
    start(quiet_song(125, setTempo), 65536);
    machine_->advance(65536 + 23868 + 3 * 46618);
    EXPECT_EQ(differences(tick_times()), (std::vector<uint64_t>{23868, 46618, 46618, 46618}));
}

TEST_F(TimerTest, BoundaryInsideARunningTickIsDropped) {
    start(quiet_song(125), 65536);
    const uint64_t tick = 23868;
    // The second tick's card update takes longer than a tick.
    int ticks = 0;
    machine_->on_access([&](const PortAccess& a) {
        if (!a.write && a.port == kCardPort + 0x105 && ++ticks == 2) machine_->advance(tick + 500);
    });
    machine_->advance(65536 + 4 * tick);
    std::vector<Irq0Delivery> deliveries = machine_->irq0_deliveries();
    // The boundary during the long tick came as a nested interrupt (interrupts are on during
    // a tick), which did its bookkeeping but computed no tick.
    ASSERT_GE(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[2].depth, 1u);
    EXPECT_EQ(deliveries[2].time - installedAt_, 65536 + 2 * tick);
    std::vector<uint64_t> times = tick_times();
    EXPECT_EQ(times,
              (std::vector<uint64_t>{65536, 65536 + tick, 65536 + 3 * tick, 65536 + 4 * tick}));
    EXPECT_EQ(state().inTick, 0u);
}

TEST_F(TimerTest, HostIsToldOfEveryTickOnceAndOfNothingElse) {
    // Ticks that span several interrupts, and a boundary that falls inside a running tick.
    struct Case {
        uint8_t tempo;
        uint32_t maxPeriod;
        bool longTick;
    };
    for (const Case& c : {Case{125, 65536, false}, Case{32, 65536, false}, Case{125, 256, false},
                          Case{125, 65536, true}}) {
        SCOPED_TRACE(testing::Message() << "tempo " << int{c.tempo} << ", longest " << c.maxPeriod
                                        << (c.longTick ? ", a long tick" : ""));
        fresh_machine();
        start(quiet_song(c.tempo), c.maxPeriod);
        const uint64_t tick = 2983615 / c.tempo;
        int reads = 0;
        if (c.longTick) {
            machine_->on_access([&](const PortAccess& a) {
                if (!a.write && a.port == kCardPort + 0x105 && ++reads == 2)
                    machine_->advance(tick + 500);
            });
        }
        // At each notification, the ticks the card has seen so far.
        std::vector<size_t> seen;
        machine_->on_tick([&] { seen.push_back(tick_times().size()); });
        machine_->advance(65536 + 4 * tick);
        machine_->on_tick(nullptr);
        const size_t ticks = tick_times().size();
        ASSERT_GE(ticks, 4u);
        std::vector<size_t> expected(ticks);
        for (size_t i = 0; i < ticks; ++i) expected[i] = i + 1;
        EXPECT_EQ(seen, expected);
        player_stop();
    }
}

TEST_F(TimerTest, RemovalRestoresTheHandlerAndTheFullPeriod) {
    const HostFarPointer previous{0x00002000u, 0x0028};
    machine_->set_irq_handler(0, previous);
    start(quiet_song(125), 65536);
    EXPECT_TRUE(same_handler(machine_->get_irq_handler(0), kHostedTimerEntry));
    machine_->advance(65536 + 5 * 23868);
    EXPECT_EQ(machine_->foreign_handler_calls(), 2u);  // chained at 65,536 and 137,140

    machine_->clear_log();
    player_stop();
    EXPECT_TRUE(same_handler(machine_->get_irq_handler(0), previous));
    EXPECT_EQ(machine_->log_of_ports(0x20, 0x43),
              (Lines{"out8 0x043 0x34", "out8 0x040 0x00", "out8 0x040 0x00"}));
    // The foreign handler now takes every interrupt, once per 65,536 counts; the player none.
    size_t before = machine_->irq0_deliveries().size();
    uint64_t calls = machine_->foreign_handler_calls();
    machine_->advance(3 * 65536);
    EXPECT_EQ(machine_->irq0_deliveries().size() - before, 3u);
    EXPECT_EQ(machine_->foreign_handler_calls() - calls, 3u);
    EXPECT_TRUE(tick_times().empty());
}

}  // namespace
}  // namespace kvt
