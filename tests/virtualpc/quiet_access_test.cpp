// quiet_access_test.cpp - the virtual PC's short way through a card access gives what the
// card gives when the chip is brought up to the clock before every access; the host layer's
// port calls reach whichever machine is attached.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gus/registers.h"
#include "host/host.h"
#include "testmachine/test_machine.h"
#include "tests/hardware/card_rig.h"
#include "tests/virtualpc/silent_options.h"
#include "virtualpc/virtual_pc.h"

namespace kvt::testing {
namespace {

using namespace gf1;

// The card's ports by offset, through the host layer to the attached virtual PC.
struct HostPorts {
    static constexpr uint16_t kBase = 0x220;
    void out8(uint16_t off, uint8_t v) { host_out8(kBase + off, v); }
    void out16(uint16_t off, uint16_t v) { host_out16(kBase + off, v); }
    uint8_t in8(uint16_t off) { return host_in8(kBase + off); }
    uint16_t in16(uint16_t off) { return host_in16(kBase + off); }
};

// The same on the card alone, timed: every access brings the chip up to the clock first and
// costs one count, as an access costs on the virtual PC.
struct RigPorts {
    CardRig& rig;
    void out8(uint16_t off, uint8_t v) { rig.out8(off, v); }
    void out16(uint16_t off, uint16_t v) { rig.out16(off, v); }
    uint8_t in8(uint16_t off) { return rig.in8(off); }
    uint16_t in16(uint16_t off) { return rig.in16(off); }
};

// What a look and a follow of the session below read.
constexpr size_t kLookReads = 4 + 2 * 3 + 3;
constexpr size_t kFollowReads = 400;

// A driver's session through `p`, and what it read back: the card's start, uploads long
// enough for many frames and render slices to fall due, with the chip running and held in
// reset; voices started, read back and stopped while more bytes go in (some under a sounding
// voice), a running voice's position polled, the voice count changed between quiet accesses,
// and the reset's run bit cleared and set again.
template <typename Ports>
std::vector<uint16_t> session(Ports& p) {
    std::vector<uint16_t> seen;
    auto write8 = [&](uint8_t reg, uint8_t v) {
        p.out8(0x103, reg);
        p.out8(0x105, v);
    };
    auto write16 = [&](uint8_t reg, uint16_t v) {
        p.out8(0x103, reg);
        p.out16(0x104, v);
    };
    auto read16 = [&](uint8_t reg) {
        p.out8(0x103, reg);
        return p.in16(0x104);
    };
    auto upload = [&](uint32_t at, uint32_t bytes) {
        write8(kDramAddressHigh, static_cast<uint8_t>(at >> 16));
        p.out8(0x103, kDramAddressLow);
        for (uint32_t i = 0; i < bytes; ++i) {
            p.out16(0x104, static_cast<uint16_t>(at + i));
            p.out8(0x107, static_cast<uint8_t>(i * 37 + 11));
        }
    };
    // A look also polls the control registers by their byte and reads the DRAM port as a
    // driver's delay does, the two byte reads a playing driver makes most.
    auto look = [&](uint8_t v) {
        p.out8(0x102, v);
        for (uint8_t reg : {kCurrentHigh, kCurrentLow, kVolume, kVolumeControl})
            seen.push_back(read16(static_cast<uint8_t>(reg + kReadOffset)));
        for (uint8_t reg : {kVoiceControl, kVolumeControl}) {
            p.out8(0x103, static_cast<uint8_t>(reg + kReadOffset));
            for (int poll = 0; poll < 3; ++poll) seen.push_back(p.in8(0x105));
        }
        for (int delay = 0; delay < 3; ++delay) seen.push_back(p.in8(0x107));
    };
    // Reads of a running voice's position, one every other count: some fall on the count
    // of a frame, which they must see.
    auto follow = [&](uint8_t v) {
        p.out8(0x102, v);
        p.out8(0x103, static_cast<uint8_t>(kCurrentLow + kReadOffset));
        for (size_t poll = 0; poll < kFollowReads; ++poll) {
            seen.push_back(p.in16(0x104));
            p.in8(0x107);
        }
    };
    auto play = [&](uint8_t v, uint32_t from, uint16_t frequency, uint8_t rampRate) {
        p.out8(0x102, v);
        write16(kStartHigh, static_cast<uint16_t>((from >> 7) & 0x1FFF));
        write16(kStartLow, static_cast<uint16_t>((from << 9) & 0xFFFF));
        write16(kEndHigh, static_cast<uint16_t>(((from + 0x4000) >> 7) & 0x1FFF));
        write16(kEndLow, 0);
        write16(kCurrentHigh, static_cast<uint16_t>((from >> 7) & 0x1FFF));
        write16(kCurrentLow, static_cast<uint16_t>((from << 9) & 0xFFFF));
        write16(kFrequency, frequency);
        write16(kVolume, 0x8000);
        write8(kRampStart, 0x40);
        write8(kRampEnd, 0xF0);
        write8(kRampRate, rampRate);
        write8(kVolumeControl, 0x00);  // a ramp up
        write8(kVoiceControl, 0x08);   // running, looping
    };
    auto stop = [&](uint8_t v) {
        p.out8(0x102, v);
        write8(kVoiceControl, 0x03);
        write8(kVolumeControl, 0x03);
        write16(kVolume, 0);
    };

    write8(kReset, 0x00);
    write8(kReset, 0x07);
    write8(kActiveVoices, 0xC0 | 13);
    upload(0x00000, 30000);
    play(3, 0x00100, 0x0400, 0x21);
    look(3);
    follow(3);
    upload(0x10000, 3000);
    look(3);
    write8(kActiveVoices, 0xC0 | 19);  // between quiet accesses
    upload(0x20000, 700);
    look(3);
    stop(3);
    upload(0x30000, 9000);
    play(5, 0x00200, 0x0C00, 0x05);
    upload(0x40000, 2000);
    look(5);
    look(3);
    write8(kReset, 0x00);
    upload(0x50000, 4000);
    write8(kReset, 0x07);
    play(7, 0x00300, 0x0200, 0x3F);
    upload(0x60000, 1500);
    look(7);
    return seen;
}

TEST(VirtualPcCardAccess, TheShortWayReadsWhatTheChipBroughtUpToEveryAccessReads) {
    VirtualPc pc(silent());
    pc.attach();
    HostPorts host;
    const std::vector<uint16_t> quick = session(host);

    CardRig rig;
    rig.timed();
    RigPorts direct{rig};
    const std::vector<uint16_t> everyAccess = session(direct);

    EXPECT_EQ(pc.now(), rig.now());
    EXPECT_EQ(quick, everyAccess);
    // The voices moved and ramped between the looks, so the comparison says something.
    constexpr size_t kSecondLook = kLookReads + kFollowReads;
    ASSERT_GE(quick.size(), kSecondLook + kLookReads);
    EXPECT_NE(quick[1], quick[kSecondLook + 1]);
    EXPECT_NE(quick[2], quick[kSecondLook + 2]);
    EXPECT_NE(quick[kLookReads], quick[kSecondLook - 1]);
}

// Quiet accesses move the clock without the timer chips' own count, which is brought up
// before anything reads it: the PIT latches the count of the access that asks for it.
TEST(VirtualPcCardAccess, TheTimerSeesTheCountTheQuietAccessesMovedTheClockTo) {
    VirtualPc pc(silent());
    pc.attach();
    for (uint32_t i = 0; i < 1000; ++i) host_out8(0x322, static_cast<uint8_t>(i & 31));
    EXPECT_EQ(pc.now(), 1000u);
    host_out8(0x43, 0x00);  // latch channel 0, counting 65,536 from the start
    const uint8_t low = host_in8(0x40);
    const uint8_t high = host_in8(0x40);
    EXPECT_EQ(low | high << 8, 65536 - 1000);
    EXPECT_EQ(pc.timer_chips().now(), pc.now());
    EXPECT_EQ(pc.now(), 1003u);
}

// Each machine names its port and flag functions; attaching another one, or none, takes
// them along.
TEST(HostPortFunctions, ReachTheAttachedMachineAndStopTheProgramWithoutOne) {
    VirtualPc pc(silent());
    pc.attach();
    host_out8(0x322, 5);  // the card's voice select
    EXPECT_EQ(host_in8(0x322), 5);
    host_disable_interrupts();
    {
        TestMachine recording;  // attaches itself, and detaches when it goes
        host_out8(0x322, 9);
        ASSERT_EQ(recording.accesses().size(), 1u);
        EXPECT_EQ(recording.accesses()[0].value, 9);
        EXPECT_EQ(host_save_interrupts(), kInterruptFlag);
        host_disable_interrupts();
        EXPECT_FALSE(recording.interrupts_enabled());
        host_restore_interrupts(kInterruptFlag);
        EXPECT_TRUE(recording.interrupts_enabled());
    }
    EXPECT_DEATH(host_out8(0x322, 1), "");
    EXPECT_DEATH(host_save_interrupts(), "");
    pc.attach();
    EXPECT_EQ(host_in8(0x322), 5);
    EXPECT_EQ(host_save_interrupts(), 0u);
    host_enable_interrupts();
    EXPECT_TRUE(pc.interrupts_enabled());
}

}  // namespace
}  // namespace kvt::testing
