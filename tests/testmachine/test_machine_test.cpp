// test_machine_test.cpp - the recording test machine's own promises: when it delivers IRQ 0,
// what its interrupt flag does, and its console, keyboard, exit and environment.
#include "testmachine/test_machine.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/host.h"

namespace kvt {
namespace {

void program_pit(uint16_t count) {
    host_out8(0x43, 0x34);
    host_out8(0x40, static_cast<uint8_t>(count));
    host_out8(0x40, static_cast<uint8_t>(count >> 8));
}

TEST(TestMachine, DeliversAtTheExactPulseAndHoldsItWhileInterruptsAreOff) {
    TestMachine machine;
    program_pit(1000);
    machine.advance(2500);
    ASSERT_EQ(machine.irq0_deliveries().size(), 2u);
    EXPECT_EQ(machine.irq0_deliveries()[0].time, 1000u);
    EXPECT_EQ(machine.irq0_deliveries()[1].time, 2000u);
    EXPECT_EQ(machine.bios_timer_calls(), 2u);

    uint32_t flags = host_save_interrupts();
    host_disable_interrupts();
    machine.advance(1000);  // the pulse at 3000 waits
    EXPECT_EQ(machine.irq0_deliveries().size(), 2u);
    host_restore_interrupts(flags);  // taken as soon as the flag is back
    ASSERT_EQ(machine.irq0_deliveries().size(), 3u);
    EXPECT_EQ(machine.irq0_deliveries()[2].time, 3500u);
}

TEST(TestMachine, AccessCostMovesTimeAndLetsInterruptsFallBetweenAccesses) {
    TestMachine machine;
    program_pit(100);
    machine.set_access_cost(30);
    for (int i = 0; i < 10; ++i) (void)host_in8(0x327);
    EXPECT_EQ(machine.now(), 10u * 30);
    // An access is stamped with the time it is made; its cost follows it.
    EXPECT_EQ(machine.accesses()[3].time, 0u);
    EXPECT_EQ(machine.accesses()[4].time, 30u);
    EXPECT_EQ(machine.irq0_deliveries().size(), 3u);  // at 100, 200 and 300
}

TEST(TestMachine, CardReadsAnswerScriptThenFixedThenLastWritten) {
    TestMachine machine;
    host_out8(0x322, 3);     // voice 3
    host_out8(0x323, 0x09);  // current volume
    host_out16(0x324, 0x1234);
    host_out8(0x323, 0x0D);
    host_out8(0x325, 0x40);
    machine.script_card_read(3, 0x89, {0xAAAA});
    machine.script_card_read(TestMachine::kAnyVoice, 0x89, {0xBBBB});
    auto read16 = [](uint8_t reg) {
        host_out8(0x323, reg);
        return host_in16(0x324);
    };
    auto read8 = [](uint8_t reg) {
        host_out8(0x323, reg);
        return host_in8(0x325);
    };
    EXPECT_EQ(read16(0x89), 0xAAAA);  // this voice's script first
    EXPECT_EQ(read16(0x89), 0xBBBB);  // then the one for any voice
    EXPECT_EQ(read16(0x89), 0x1234);  // then what was written
    EXPECT_EQ(read8(0x8D), 0x41);     // a ramp always reads as ended
    machine.fix_card_read(3, 0x8D, 0x40);
    EXPECT_EQ(read8(0x8D), 0x40);
    host_out8(0x322, 4);
    EXPECT_EQ(read16(0x89), 0x0000);  // another voice
    EXPECT_EQ(machine.card_reads_of(0x89), 4u);
}

TEST(TestMachine, ConsoleKeyboardExitAndEnvironment) {
    TestMachine machine;
    host_print("Playing$ not this");
    host_print("\r\n$");
    EXPECT_EQ(machine.printed(), "Playing\r\n");

    machine.press_key(0x1C0D);
    HostRealModeRegs regs{};
    host_real_mode_interrupt(0x16, &regs);
    EXPECT_EQ(regs.eax & 0xFFFF, 0x1C0Du);
    regs.eax = 0;
    host_real_mode_interrupt(0x16, &regs);  // nothing queued: returns at once with 0
    EXPECT_EQ(regs.eax & 0xFFFF, 0u);
    EXPECT_EQ(machine.key_waits(), 2u);

    machine.set_environment({"A=1", "B=22"});
    EXPECT_EQ(std::memcmp(host_environment(), "A=1\0B=22\0\0", 10), 0);
    machine.set_environment({});
    EXPECT_EQ(host_environment()[0], '\0');

    EXPECT_THROW(host_exit(3), TestMachineExit);
    EXPECT_EQ(machine.exit_code(), 3);
}

}  // namespace
}  // namespace kvt
