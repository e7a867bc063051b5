// machine_test.cpp - the virtual PC's own services: timer and BIOS ticks, the key wait, the
// environment and the machine's options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gus/registers.h"
#include "host/host.h"
#include "tests/support/scratch_dir.h"
#include "tests/virtualpc/silent_options.h"
#include "virtualpc/dos_environment.h"
#include "virtualpc/machine_options.h"
#include "virtualpc/virtual_pc.h"

namespace kvt::testing {
namespace {

TEST(VirtualPcTime, TheBiosCountsItsTicksAtTheTimersStandardRate) {
    VirtualPc pc(silent());
    pc.attach();
    pc.advance(10 * VirtualPc::kCountsPerSecond);
    EXPECT_EQ(pc.bios_timer_ticks(), 10u * VirtualPc::kCountsPerSecond / 65536);
    // Masked off while the interrupt flag is clear, delivered as soon as it is set again.
    host_disable_interrupts();
    pc.advance(65536 * 3);
    const uint64_t held = pc.bios_timer_ticks();
    host_enable_interrupts();
    EXPECT_EQ(pc.bios_timer_ticks(), held + 1);  // the 8259 keeps one request, not three
}

// A driver's upload holds interrupts off around each chunk of card accesses: the timer's
// request waits through the chunk, also when the flag is cleared twice, and comes with the
// restore that sets it again.
TEST(VirtualPcTime, AnInterruptHeldOffAcrossCardAccessesComesWithTheRestore) {
    VirtualPc pc(silent());
    pc.attach();
    constexpr uint16_t kVoiceSelectPort = 0x322;
    const uint64_t before = pc.bios_timer_ticks();
    for (uint64_t chunk = 0; chunk < 3; ++chunk) {
        const uint32_t flags = host_save_interrupts();
        host_disable_interrupts();
        host_disable_interrupts();
        const uint64_t start = pc.now();
        while (pc.now() <= start + 65536) host_out8(kVoiceSelectPort, 0);
        EXPECT_EQ(pc.bios_timer_ticks(), before + chunk);
        host_restore_interrupts(flags);
        EXPECT_EQ(pc.bios_timer_ticks(), before + chunk + 1);
    }
    EXPECT_TRUE(pc.interrupts_enabled());
}

TEST(VirtualPcTime, EveryPortAccessTakesOneCount) {
    VirtualPc pc(silent());
    pc.attach();
    std::vector<PortEvent> seen;
    pc.on_port_access([&](const PortEvent& e) { seen.push_back(e); });
    const uint64_t t0 = pc.now();
    host_out8(0x323, 0x4C);
    host_in8(0x325);
    host_out16(0x324, 0x1234);
    EXPECT_EQ(pc.now(), t0 + 3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].time, t0 + 2);
    EXPECT_EQ(seen[2].width, 16);
    EXPECT_EQ(seen[1].value, 0x00);  // register 0x4C read back after a power-up
    // Without a card its ports float.
    VirtualPcOptions o = silent();
    o.card = false;
    VirtualPc bare(o);
    bare.attach();
    EXPECT_EQ(host_in8(0x325), 0xFF);
    // Also the ports a card's upload would use, at whatever base: each access costs its count.
    const uint64_t t1 = bare.now();
    for (uint16_t base : {0x000, 0x220, 0xFEF0}) {
        host_out16(static_cast<uint16_t>(base + 0x104), 0x1234);
        host_out8(static_cast<uint16_t>(base + 0x107), 0x56);
        EXPECT_EQ(host_in8(static_cast<uint16_t>(base + 0x107)), 0xFF);
        EXPECT_EQ(host_in16(static_cast<uint16_t>(base + 0x104)), 0xFFFF);
    }
    EXPECT_EQ(bare.now(), t1 + 12);
}

// The card's two port ranges must lie in the 16-bit port space; the highest base that puts
// them there works, up to its last DRAM byte.
TEST(VirtualPcCard, ABaseWhosePortsPassTheTopIsRefused) {
    VirtualPcOptions o = silent();
    o.cardPort = 0xFEF1;
    EXPECT_THROW(VirtualPc{o}, std::invalid_argument);
    o.cardPort = 0xFEF0;
    VirtualPc pc(o);
    pc.attach();
    host_out8(0xFFF3, gf1::kDramAddressLow);  // register select
    host_out16(0xFFF4, 0x0005);
    host_out8(0xFFF7, 0x5A);
    EXPECT_EQ(pc.card().chip().dram()[5], 0x5A);
    EXPECT_EQ(host_in8(0xFFF7), 0x5A);
}

HostRealModeRegs key_wait() {
    HostRealModeRegs r{};
    r.eax = 0x0000;
    host_real_mode_interrupt(0x16, &r);
    return r;
}

TEST(VirtualPcKeyboard, KeyAfterEndsTheWaitAfterThatMuchMachineTime) {
    VirtualPcOptions o = silent();
    o.keyAfterSeconds = 2.0;
    VirtualPc pc(o);
    pc.attach();
    pc.advance(1000);
    const uint64_t from = pc.now();
    host_disable_interrupts();  // the BIOS waits with interrupts on all the same
    const HostRealModeRegs r = key_wait();
    EXPECT_EQ(pc.now() - from, 2u * VirtualPc::kCountsPerSecond);
    EXPECT_EQ(r.eax & 0xFFFF, 0x1C0Du);
    EXPECT_EQ(pc.bios_timer_ticks(), (pc.now() / 65536));
    EXPECT_FALSE(pc.interrupts_enabled());
}

TEST(VirtualPcKeyboard, FromAPipeEachByteIsAKeyAndTheEndIsOneToo) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "qz", 2), 2);
    close(fds[1]);
    VirtualPcOptions o = silent();
    o.keyInput = fds[0];
    VirtualPc pc(o);
    pc.attach();
    HostRealModeRegs check{};
    check.eax = 0x0100;
    host_real_mode_interrupt(0x16, &check);
    EXPECT_EQ(check.flags & 0x40, 0u);  // a key is there
    EXPECT_EQ(check.eax & 0xFF, 'q');
    EXPECT_EQ(key_wait().eax & 0xFF, 'q');  // and it was not taken by the check
    EXPECT_EQ(key_wait().eax & 0xFF, 'z');
    EXPECT_EQ(key_wait().eax & 0xFF, 0u);
    EXPECT_EQ(key_wait().eax & 0xFF, 0u);
    close(fds[0]);
}

// The program finds the card by ULTRASND: it names the card's port whatever was inherited,
// and a value that named another port is noted.
TEST(DosEnvironment, UltrasndNamesTheCardsPort) {
    using Strings = std::vector<std::string>;
    struct Case {
        Strings strings;
        bool card;
        uint16_t port;
        std::string block;
        bool noted;
    };
    const Case cases[] = {
        {{"PATH=C:\\"}, true, 0x220, std::string("PATH=C:\\\0ULTRASND=220,1,1,5,5\0\0", 31), false},
        {{}, true, 0x240, std::string("ULTRASND=240,1,1,5,5\0\0", 22), false},
        {{"ULTRASND=240,3,3,7,7"}, true, 0x240, std::string("ULTRASND=240,3,3,7,7\0\0", 22), false},
        // Another port: the card's takes its place, the DMA and IRQ fields stay.
        {{"ULTRASND=260,1,1,7,7", "A=1"},
         true,
         0x220,
         std::string("ULTRASND=220,1,1,7,7\0A=1\0\0", 26),
         true},
        {{"ULTRASND=2x0"}, true, 0x210, std::string("ULTRASND=210,1,1,5,5\0\0", 22), true},
        // Without a card nothing is changed or added.
        {{"ULTRASND=260,1,1,7,7"},
         false,
         0x220,
         std::string("ULTRASND=260,1,1,7,7\0\0", 22),
         false},
        {{"A=1", "B=2"}, false, 0x220, std::string("A=1\0B=2\0\0", 9), false},
        {{}, false, 0x220, std::string("\0", 1), false},
    };
    for (const Case& c : cases) {
        std::string note;
        EXPECT_EQ(dos_environment(c.strings, c.card, c.port, &note), c.block);
        EXPECT_EQ(!note.empty(), c.noted) << note;
    }
    std::string note;
    dos_environment({"ULTRASND=260,1,1,7,7"}, true, 0x220, &note);
    EXPECT_EQ(note,
              "ULTRASND=260,1,1,7,7 names another port than the card's 220; the program sees "
              "ULTRASND=220,1,1,7,7");
}

TEST(MachineOptions, ParsesTheMachineAndRefusesWhatItDoesNotKnow) {
    struct Case {
        std::vector<std::string> args;
        OptionsResult result;
        std::string error;  // part of the message
    };
    const Case cases[] = {
        {{}, OptionsResult::Run, ""},
        {{"--no-card", "--card-port", "240", "--rate=48000"}, OptionsResult::Run, ""},
        {{"-v", "--verbose"}, OptionsResult::Run, ""},
        {{"-o", "x.flac", "--key-after", "1.5"}, OptionsResult::Run, ""},
        {{"--help"}, OptionsResult::Help, ""},
        {{"--card-port", "300"}, OptionsResult::Error, "not a card port"},
        {{"--card-port"}, OptionsResult::Error, "needs a port"},
        {{"--rate", "fast"}, OptionsResult::Error, "not a sample rate"},
        {{"--key-after", "-1"}, OptionsResult::Error, "not a number of seconds"},
        {{"--loud"}, OptionsResult::Error, "unknown option '--loud'"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("prog")};
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        VirtualPcOptions o;
        std::string error;
        EXPECT_EQ(parse_machine_options(static_cast<int>(argv.size()), argv.data(), o, error),
                  c.result);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::vector<std::string> args{"prog",   "--no-card", "--card-port", "0x240", "--output=a.wav",
                                  "--rate", "22050",     "--key-after", "3"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    VirtualPcOptions o;
    std::string error;
    ASSERT_EQ(parse_machine_options(static_cast<int>(argv.size()), argv.data(), o, error),
              OptionsResult::Run);
    EXPECT_FALSE(o.card);
    EXPECT_EQ(o.cardPort, 0x240);
    EXPECT_EQ(o.sound, SoundOut::File);
    EXPECT_EQ(o.outputPath, "a.wav");
    EXPECT_EQ(o.sampleRate, 22050u);
    EXPECT_EQ(o.keyAfterSeconds, 3.0);
}

TEST(FileSink, AFileThatCannotBeMadeIsRefusedWithItsName) {
    VirtualPcOptions o = silent();
    o.sound = SoundOut::File;
    const test::ScratchDir scratch;
    for (const std::string& path : {std::string("/nonexistent-dir/x.wav"), scratch.file("x.mp3")}) {
        o.outputPath = path;
        try {
            VirtualPc pc(o);
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(FileSink, NothingIsLeftWhenTheOutputIsNotFinished) {
    VirtualPcOptions o = silent();
    o.sound = SoundOut::File;
    const test::ScratchDir scratch;
    o.outputPath = scratch.file("abandoned.flac");
    {
        VirtualPc pc(o);
        pc.attach();
        pc.advance(VirtualPc::kCountsPerSecond);
    }
    EXPECT_NE(access(o.outputPath.c_str(), F_OK), 0);
    EXPECT_NE(access((o.outputPath + ".part" + std::to_string(getpid())).c_str(), F_OK), 0);
}

}  // namespace
}  // namespace kvt::testing
