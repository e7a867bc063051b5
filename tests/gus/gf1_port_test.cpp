// gf1_port_test.cpp - the GF1 register protocol as the driver speaks it.
#include "tests/gus/gus_fixture.h"

namespace kvt {
namespace {

using Lines = std::vector<std::string>;

TEST_F(GusTest, SetAddressSplitsIntoHighAndLowRegisters) {
    // The high register takes address bits 19..7, the low one bits 6..0 shifted up by 9: 0x12345
    // >> 7 is 0x0246, and 0x45 << 9 is 0x8A00.
    card().set_address(0x02, 0x12345);
    EXPECT_EQ(machine_.log(), (Lines{"out8 0x323 0x02", "out16 0x324 0x0246", "out8 0x323 0x03",
                                     "out16 0x324 0x8A00"}));
}

TEST_F(GusTest, SetAddressDropsBitsAboveTheCardsRange) {
    // Address bits above 19 do not reach the high register's bits 13..15.
    card().set_address(0x0A, 0xFFF00080);
    // Only 0x00080 is left of the address, so its bit 7 arrives as bit 0 of the high value.
    EXPECT_EQ(machine_.log(), (Lines{"out8 0x323 0x0A", "out16 0x324 0x0001", "out8 0x323 0x0B",
                                     "out16 0x324 0x0000"}));
}

TEST_F(GusTest, WriteTwiceRepeatsTheDataAfterTheDelay) {
    card().write8_twice(0x00, 0x0B);
    Lines expected{"out8 0x323 0x00", "out8 0x325 0x0B"};
    // The delay is seven reads of base + 0x107. The register is not selected again, so the second
    // write relies on the first selection still standing.
    for (int i = 0; i < 7; ++i) expected.push_back("in8 0x327 0x00");
    expected.push_back("out8 0x325 0x0B");
    EXPECT_EQ(machine_.log(), expected);
}

TEST_F(GusTest, ReadsSelectTheReadNumberAndUseTheWidthOfTheRegister) {
    machine_.script_card_read(TestMachine::kAnyVoice, 0x89, {0xABCD});
    machine_.script_card_read(TestMachine::kAnyVoice, 0x80, {0x41});
    card().select_voice(5);
    // Words are read at base + 0x104, bytes at base + 0x105.
    EXPECT_EQ(card().read16(0x89), 0xABCD);
    EXPECT_EQ(card().read8(0x80), 0x41);
    EXPECT_EQ(machine_.log(), (Lines{"out8 0x322 0x05", "out8 0x323 0x89", "in16 0x324 0xABCD",
                                     "out8 0x323 0x80", "in8 0x325 0x41"}));
}

}  // namespace
}  // namespace kvt
