// mixer_runs_test.cpp - the mixer's runs give exactly what mixing frame by frame gives.
//
// The reference below is the chip's behaviour written the plain way: every frame the
// interpolated sample times the volume law and the pan gains, then one advance_position and
// one advance_ramp with all their tests. The chip mixes whole runs between boundaries; any
// difference in a boundary frame, a ramp limit, a silent stretch or a 16-bit voice shows up
// as a differing sample or a differing voice state.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gus/registers.h"
#include "hardware/gf1_chip.h"
#include "hardware/gf1_gain.h"

namespace kvt {
namespace {

using namespace gf1;

// Both widths come out on the 16-bit scale. The position keeps 9 fraction bits, so `current`
// 0x200100 is sample 0x1000 with frac 256, half way to the next one.
int32_t reference_sample(const uint8_t* dram, const Gf1Voice& v) {
    const uint32_t a = (v.current >> 9) & (kDramSize - 1);
    const int32_t frac = static_cast<int32_t>(v.current & 511);
    int32_t s0;
    int32_t s1;
    if (v.control & kData16) {
        // The two top address bits pick the bank and the low 17 count words within it; bit 17 is
        // dropped. The word after 0x1FFFF is therefore word 0 of the same bank: b0 is 0x3FFFE and
        // b1 is 0, not 0x40000.
        const uint32_t bank = a & 0xC0000;
        const uint32_t b0 = bank | ((a & 0x1FFFF) << 1);
        const uint32_t b1 = bank | (((a + 1) & 0x1FFFF) << 1);
        s0 = static_cast<int16_t>(dram[b0] | (dram[b0 + 1] << 8));
        s1 = static_cast<int16_t>(dram[b1] | (dram[b1 + 1] << 8));
    } else {
        s0 = static_cast<int8_t>(dram[a]) * 256;
        // The neighbour of the last byte of memory is its first byte, so the read stays inside the
        // array.
        s1 = static_cast<int8_t>(dram[(a + 1) & (kDramSize - 1)]) * 256;
    }
    // The shift rounds down, not toward zero: s0 = 0, s1 = -1 and frac = 1 give -1. A kernel that
    // rounds otherwise differs here by one.
    return s0 + (((s1 - s0) * frac) >> 9);
}

// One voice, frame by frame.
std::vector<int16_t> reference_render(const uint8_t* dram, Gf1Voice v, size_t frames,
                                      Gf1Voice& after) {
    const PanGain pan = kPanGains[v.pan & 15];
    std::vector<int16_t> out;
    for (size_t f = 0; f < frames; ++f) {
        // The volume's fraction bits are dropped before the lookup, so a slow ramp changes the
        // gain only when they carry into the whole part.
        const int64_t gain = volume_gain_q24(v.volume >> kVolumeFraction);
        // The product outgrows 32 bits, hence the 64-bit gain. The result is cut to an integer
        // before the pan gains apply; merging the two shifts would change low bits.
        const int32_t c = static_cast<int32_t>((reference_sample(dram, v) * gain) >> 24);
        out.push_back(static_cast<int16_t>((c * pan.left) >> 15));
        out.push_back(static_cast<int16_t>((c * pan.right) >> 15));
        // The frame is mixed before anything moves, so the first output is heard at the starting
        // position and volume. A voice that has stopped still gives its held sample, and its ramp
        // can go on without it.
        if (v.running()) v.advance_position();
        if (v.ramping()) v.advance_ramp();
    }
    after = v;
    return out;
}

// The register values one voice starts from; `what` labels a failure.
struct Case {
    const char* what;
    uint8_t control;
    uint16_t frequency;
    uint32_t start, end, current;  // in samples (8-bit) or words (16-bit)
    uint16_t volume;
    uint8_t rampRate, rampStart, rampEnd, volumeControl;
    uint8_t pan;
};

constexpr uint8_t kRun = 0x00;
// The same bit stops a voice in `control` and a ramp in `volumeControl`, so both fields use these
// two names.
constexpr uint8_t kHold = kStopped;  // voice or ramp stopped

// A frequency of 0x400 moves one sample a frame and bit 0 does not count: 0x1000 moves 4, so a
// loop of 0x20 samples takes eight steps, while 0x0001 does not move at all.
const Case kCases[] = {
    {"forward loop, fractional step", kLoop, 0x0A7E, 0x1000, 0x1321, 0x1000, 0xE800, 0, 0, 0, kHold,
     3},
    {"bidirectional loop", kLoop | kBidirectional, 0x1D42, 0x2000, 0x2090, 0x2010, 0xF000, 0, 0, 0,
     kHold, 12},
    {"backward through a loop", kLoop | kDecreasing, 0x0C02, 0x3000, 0x3400, 0x33F0, 0xD000, 0, 0,
     0, kHold, 7},
    {"no loop: stops at the end and keeps sounding", kRun, 0x2000, 0x4000, 0x4100, 0x4000, 0xFFF0,
     0, 0, 0, kHold, 0},
    {"a loop shorter than one step", kLoop, 0x7FFE, 0x5000, 0x5003, 0x5000, 0xC000, 0, 0, 0, kHold,
     15},
    {"step 0 short of the end", kRun, 0x0001, 0x6000, 0x6100, 0x6010, 0xE000, 0, 0, 0, kHold, 5},
    {"16-bit, loop across the bank's word wrap", kData16 | kLoop, 0x0B00, 0x1FF00, 0x20100, 0x1FFF0,
     0xF800, 0, 0, 0, kHold, 9},
    {"16-bit, forward through a bank's last word to the end", kData16, 0x0C80, 0x1FF00, 0x20100,
     0x1FFC0, 0xF400, 0, 0, 0, kHold, 5},
    {"16-bit, backward through a bank's last word", kData16 | kDecreasing, 0x0A40, 0x1FF00, 0x20100,
     0x20030, 0xF400, 0, 0, 0, kHold, 10},
    {"ramp up from silence, ends on its limit", kLoop, 0x0800, 0x1000, 0x1321, 0x1000, 0x0400, 0x1F,
     0x04, 0xF0, kRun, 7},
    {"ramp down into the silent octave", kLoop | kBidirectional, 0x0900, 0x2000, 0x2090, 0x2000,
     0xC000, 0x3F, 0x04, 0xF0, kDecreasing, 2},
    {"slow ramp with a rate divider, looping both ways", kLoop, 0x0600, 0x3000, 0x3400, 0x3000,
     0x8000, 0xC5, 0x40, 0xE0, kLoop | kBidirectional, 11},
    {"ramp on a stopped voice", kHold, 0x0400, 0x4000, 0x4100, 0x4080, 0x2000, 0x25, 0x10, 0xFF,
     kRun, 4},
    {"forward loop entered from before its start, raising its interrupt flag", kLoop | kIrqEnable,
     0x0C40, 0x1800, 0x1900, 0x1000, 0xE000, 0, 0, 0, kHold, 8},
    {"bidirectional loop entered backward at its end, raising its interrupt flag",
     kLoop | kBidirectional | kDecreasing | kIrqEnable, 0x0D10, 0x2800, 0x2900, 0x2900, 0xE000, 0,
     0, 0, kHold, 13},
    {"forward loop just eight steps long", kLoop, 0x1000, 0x2000, 0x2020, 0x2004, 0xE400, 0, 0, 0,
     kHold, 10},
    {"forward loop with a ramp that ends in it, 16-bit", kData16 | kLoop, 0x0E20, 0x9000, 0x9100,
     0x9000, 0x6000, 0x1A, 0x50, 0xC8, kRun, 1},
    {"ramp and boundary in the same stretch, 16-bit", kData16 | kLoop | kBidirectional, 0x1400,
     0x8000, 0x8040, 0x8000, 0xB000, 0x08, 0x30, 0xD0, kLoop, 6},
};

TEST(GusCardMixer, RunsGiveWhatMixingFrameByFrameGives) {
    // Chunk sizes as the timeline hands them over: single frames between port accesses,
    // odd stretches, whole buffers.
    const size_t kChunks[] = {1, 1, 7, 256, 300, 1, 1024, 13, 2000};
    for (const Case& c : kCases) {
        Gf1Chip chip;
        // The seed restarts for each case, so all of them play the same noise.
        uint32_t seed = 12345;
        for (uint32_t a = 0; a < kDramSize; ++a) {
            seed = seed * 1103515245u + 12345u;
            // Both halves of the address are written for each byte, so the upload does not rely on
            // the address moving on by itself.
            chip.write16(0, kDramAddressLow, static_cast<uint16_t>(a));
            chip.write8(0, kDramAddressHigh, static_cast<uint8_t>(a >> 16));
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            chip.dram_write(static_cast<uint8_t>(seed >> 24));
        }
        chip.write8(0, kReset, kResetRun | kResetDac);
        chip.set_mix_control(0);
        auto location = [](uint32_t at) { return at << 9; };
        // The voice is held stopped while its registers are filled in; the case's own control
        // comes last, so that it starts from a complete state.
        chip.write8(0, kVoiceControl, kStopped);
        chip.write16(0, kFrequency, c.frequency);
        chip.write16(0, kStartHigh, location_high(location(c.start)));
        chip.write16(0, kStartLow, location_low(location(c.start)));
        chip.write16(0, kEndHigh, location_high(location(c.end)));
        chip.write16(0, kEndLow, location_low(location(c.end)));
        chip.write16(0, kCurrentHigh, location_high(location(c.current)));
        chip.write16(0, kCurrentLow, location_low(location(c.current)));
        chip.write16(0, kVolume, c.volume);
        chip.write8(0, kRampRate, c.rampRate);
        chip.write8(0, kRampStart, c.rampStart);
        chip.write8(0, kRampEnd, c.rampEnd);
        chip.write8(0, kPan, c.pan);
        chip.write8(0, kVolumeControl, c.volumeControl);
        chip.write8(0, kVoiceControl, c.control);

        size_t total = 0;
        for (size_t n : kChunks) total += n;
        Gf1Voice expected;
        // This must come before the first render: it works on a copy of the voice as the registers
        // left it, so both sides start alike and the chip's voice does not move.
        const std::vector<int16_t> want =
            reference_render(chip.dram(), chip.voice(0), total, expected);

        std::vector<int16_t> got;
        for (size_t n : kChunks) {
            std::vector<int16_t> part(2 * n);
            chip.render(part.data(), n);
            got.insert(got.end(), part.begin(), part.end());
        }
        // The loop below indexes both vectors by one size, so a mismatch has to end the test here.
        ASSERT_EQ(got.size(), want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << c.what << ": frame " << i / 2 << (i % 2 ? " R" : " L");
        // The end state catches what the samples may hide, such as a wrong position under a silent
        // volume or a missing interrupt flag. These checks do not stop at the first failure, so
        // one run shows each field that differs.
        const Gf1Voice& v = chip.voice(0);
        EXPECT_EQ(v.current, expected.current) << c.what;
        EXPECT_EQ(v.volume, expected.volume) << c.what;
        EXPECT_EQ(v.control, expected.control) << c.what;
        EXPECT_EQ(v.volumeControl, expected.volumeControl) << c.what;
    }
}

}  // namespace
}  // namespace kvt
