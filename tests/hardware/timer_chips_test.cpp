// timer_chips_test.cpp - PIT channel 0 and the 8259's IRQ 0 line as the player drives them.
#include "hardware/timer_chips.h"

#include <gtest/gtest.h>

namespace kvt::pc {
namespace {

// Control word 0x34 picks channel 0, low byte then high byte, as a rate generator. The order of
// the two count writes matters: the count is complete only with the second, so 1000 (0x03E8) goes
// out as 0xE8, then 0x03.
void program(TimerChips& chips, uint16_t count) {
    chips.out8(kPitControlPort, 0x34);
    chips.out8(kPitChannel0Port, static_cast<uint8_t>(count));
    chips.out8(kPitChannel0Port, static_cast<uint8_t>(count >> 8));
}

// Control word 0x00 latches channel 0's count. Both bytes have to be read, low first; a single
// read would leave the latch held and the next read would return the high byte.
uint16_t read_latched(TimerChips& chips) {
    chips.out8(kPitControlPort, 0x00);
    uint8_t low = chips.in8(kPitChannel0Port);
    uint8_t high = chips.in8(kPitChannel0Port);
    return static_cast<uint16_t>(low | high << 8);
}

TEST(PitChannel0, CountFollowsElapsedTimeAndReloads) {
    TimerChips chips;
    program(chips, 1000);
    struct Case {
        uint64_t at;
        uint16_t count;
    };
    // N - (elapsed mod N): the count is N right after loading and again at each reload.
    for (Case c : {Case{0, 1000}, Case{1, 999}, Case{999, 1}, Case{1000, 1000}, Case{1250, 750}}) {
        // The step is an unsigned difference from the present time, so the cases must stay in
        // ascending order. At 1250 one period of 1000 has gone by and 250 of the next, which
        // leaves 750.
        chips.advance(c.at - chips.now());
        EXPECT_EQ(read_latched(chips), c.count) << "at " << c.at;
    }
}

TEST(PitChannel0, ZeroMeansFullPeriod) {
    TimerChips chips;
    program(chips, 0);
    EXPECT_EQ(chips.pit().period(), 65536u);
    EXPECT_EQ(read_latched(chips), 0u);  // 65,536 in 16 bits
    chips.advance(1);
    EXPECT_EQ(read_latched(chips), 65535u);
    EXPECT_EQ(chips.counts_to_next_pulse(), 65535u);
}

TEST(PitChannel0, LatchFreezesTheCountUntilBothBytesAreRead) {
    TimerChips chips;
    program(chips, 0x1234);
    chips.out8(kPitControlPort, 0x00);
    chips.advance(0x34);
    // The live count is now 0x1200, whose low byte is 0x00; reading 0x34 shows that the value
    // comes from the latch.
    EXPECT_EQ(chips.in8(kPitChannel0Port), 0x34);
    chips.advance(0x100);
    // By now the running count is 0x1100, so a high byte taken live would be 0x11.
    EXPECT_EQ(chips.in8(kPitChannel0Port), 0x12);
    // Released: the next latch sees the time that has passed.
    EXPECT_EQ(read_latched(chips), 0x1234 - 0x134);
}

TEST(PitChannel0, ControlWordStopsCountingUntilTheCountIsComplete) {
    TimerChips chips;
    program(chips, 100);
    chips.advance(50);
    chips.out8(kPitControlPort, 0x34);
    chips.out8(kPitChannel0Port, 10);
    // Only the low byte has arrived, so there is no count to run down and no pulse to predict.
    EXPECT_EQ(chips.counts_to_next_pulse(), kNever);
    chips.advance(500);
    // At the old count of 100 these 500 counts would have brought several pulses.
    EXPECT_FALSE(chips.pic().requested());
    chips.out8(kPitChannel0Port, 0);
    EXPECT_EQ(chips.counts_to_next_pulse(), 10u);  // counted from the completed write
}

TEST(PitChannel0, CountWithoutControlWordWaitsForTheReload) {
    TimerChips chips;
    program(chips, 100);
    chips.advance(30);
    chips.out8(kPitChannel0Port, 10);
    chips.out8(kPitChannel0Port, 0);
    // The old period still has 100 - 30 = 70 counts to go; the new count of 10 is picked up at the
    // reload.
    EXPECT_EQ(chips.counts_to_next_pulse(), 70u);
    chips.advance(70);
    EXPECT_EQ(chips.pit().period(), 10u);
    EXPECT_EQ(chips.counts_to_next_pulse(), 10u);
}

TEST(PicIrq0, RequestServiceAndEndOfInterrupt) {
    TimerChips chips;
    program(chips, 100);
    chips.advance(99);
    EXPECT_FALSE(chips.irq0_due());
    chips.advance(1);
    ASSERT_TRUE(chips.irq0_due());
    chips.acknowledge_irq0();
    EXPECT_FALSE(chips.irq0_due());
    // A pulse during the service waits; it is taken only after the end of interrupt.
    chips.advance(100);
    // The pulse at 200 is recorded, but the request taken at 100 is still in service and blocks
    // it.
    EXPECT_FALSE(chips.irq0_due());
    chips.out8(kPicCommandPort, kPicEndOfInterrupt);
    EXPECT_TRUE(chips.irq0_due());
    EXPECT_EQ(chips.pic().end_of_interrupts(), 1u);
}

TEST(PicIrq0, PulsesOnAWaitingRequestAreLostAndMaskHoldsItBack) {
    TimerChips chips;
    program(chips, 100);
    chips.advance(350);
    EXPECT_TRUE(chips.irq0_due());
    // Pulses fall at 100, 200 and 300. The first raises the request and the other two find it
    // still waiting.
    EXPECT_EQ(chips.pic().lost_requests(), 2u);
    chips.out8(kPicMaskPort, 0x01);
    EXPECT_FALSE(chips.irq0_due());
    EXPECT_EQ(chips.in8(kPicMaskPort), 0x01);
    chips.out8(kPicMaskPort, 0x00);
    // Masking only hid the request: it is due again with no time passed and no new pulse.
    EXPECT_TRUE(chips.irq0_due());
}

}  // namespace
}  // namespace kvt::pc
