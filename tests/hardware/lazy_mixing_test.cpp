// lazy_mixing_test.cpp - a voice mixed only when it is looked at sounds as if it were mixed
// at every access.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "gus/registers.h"
#include "tests/hardware/card_rig.h"

namespace kvt::testing {
namespace {

using namespace gf1;

// The registers the frame where a voice's controls next change is worked out from, and the
// pan, which it is not: each written alone with a value of `mask`'s bits and `set`'s.
struct Write {
    uint8_t reg;
    bool wide;
    uint16_t mask;
    uint16_t set;
};
constexpr Write kStillFrameWrites[] = {
    {kRampRate, false, 0xFF, 0}, {kRampStart, false, 0x7F, 0}, {kRampEnd, false, 0x7F, 0x80},
    {kPan, false, 0x0F, 0},      {kVolume, true, 0xFFFF, 0},   {kFrequency, true, 0x7FFF, 0},
    {kEndLow, true, 0xFFFF, 0},
};

// A random driver's session: samples uploaded, voices started with loops and ramps, their
// registers rewritten (also with the values they hold) and read back, sample memory
// rewritten under sounding voices, the voice count, the reset and the line output changed,
// with time passing between it all. Gives every value read.
std::vector<uint16_t> drive(CardRig& rig, uint32_t seed) {
    std::vector<uint16_t> seen;
    std::mt19937 rng(seed);
    auto pick = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // The driver reads a voice's controls over and over, as it waits for it.
    auto poll = [&](uint32_t reads) {
        for (uint32_t n = reads; n > 0; --n) {
            seen.push_back(rig.read8(kVoiceControl + kReadOffset));
            seen.push_back(rig.read8(kVolumeControl + kReadOffset));
        }
    };
    rig.start(14);
    std::vector<uint8_t> noise(4096);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    rig.poke(0x1000, noise);
    for (int step = 0; step < 600; ++step) {
        const uint8_t v = static_cast<uint8_t>(pick(20));
        rig.voice(v);
        switch (pick(12)) {
            case 0: {
                const uint32_t start = 0x1000 + pick(1024);
                // Loop, bidirectional and interrupt bits at random, 8 or 16 bits.
                const uint8_t mode = static_cast<uint8_t>((pick(8) << 3) | (pick(2) << 2));
                rig.play(v, start, start + pick(256), start + 256 + pick(1024), mode,
                         static_cast<uint16_t>(pick(0x4000)), static_cast<uint16_t>(pick(0x10000)),
                         static_cast<uint8_t>(pick(16)));
                break;
            }
            case 1:
                rig.write8(kRampRate, static_cast<uint8_t>(pick(256)));
                rig.write8(kRampStart, static_cast<uint8_t>(pick(128)));
                rig.write8(kRampEnd, static_cast<uint8_t>(128 + pick(128)));
                rig.write8(kVolumeControl, static_cast<uint8_t>(pick(4) << 3 | pick(2) << 6));
                break;
            case 2:
                rig.write16(kFrequency, static_cast<uint16_t>(pick(0x8000)));
                break;
            case 3:
                seen.push_back(rig.read16(kCurrentLow + kReadOffset));
                seen.push_back(rig.read16(kVolume + kReadOffset));
                seen.push_back(rig.read8(kVoiceControl + kReadOffset));
                seen.push_back(rig.read8(kVolumeControl + kReadOffset));
                break;
            case 8:
                // What a driver's update does with a voice that did not change.
                for (uint8_t reg : {kFrequency, kVolume, kStartLow, kEndHigh, kCurrentLow})
                    rig.write16(reg, seen.emplace_back(rig.read16(reg + kReadOffset)));
                for (uint8_t reg : {kPan, kRampRate, kVoiceControl, kVolumeControl})
                    rig.write8(
                        reg, static_cast<uint8_t>(seen.emplace_back(rig.read8(reg + kReadOffset))));
                break;
            case 4:
                rig.poke(0x1000 + pick(4096),
                         {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())});
                break;
            case 5:
                if (pick(8) == 0)
                    rig.write8(kActiveVoices, static_cast<uint8_t>(0xC0 | (13 + pick(19))));
                break;
            case 6:
                if (pick(16) == 0) rig.out8(0x000, pick(2) ? 0x09 : 0x0B);
                if (pick(32) == 0) rig.write8(kReset, pick(4) ? 0x07 : 0x01);
                break;
            case 9:
                // The driver waits for the voice, reading its state over and over: the reads
                // fall on every frame, also the one where the voice or its ramp ends.
                poll(pick(3000));
                break;
            case 7: {
                // The volume alone makes the voice loud, its ramp stopped, and the memory it
                // plays next is rewritten while it plays on: it must play the old bytes first.
                const uint32_t wait = pick(6000);
                const uint32_t at = rig.position() >> 9;
                rig.write8(kVolumeControl, 0x03);
                rig.write16(kVolume, static_cast<uint16_t>(0xC000 | (wait & 0x3FF0)));
                for (uint32_t n = wait % 300; n > 0; --n) rig.in8(0x102);
                std::vector<uint8_t> bytes(64);
                for (size_t k = 0; k < bytes.size(); ++k)
                    bytes[k] = static_cast<uint8_t>(wait * 7 + k * 37);
                rig.poke(at, bytes);
                for (uint32_t n = wait - wait % 300; n > 0; --n) rig.in8(0x102);
                break;
            }
            case 10: {
                // The driver writes back the controls it read, at once or after a wait that
                // may pass the frame where they change.
                const uint8_t control = rig.read8(kVoiceControl + kReadOffset);
                const uint8_t volumeControl = rig.read8(kVolumeControl + kReadOffset);
                const uint32_t wait = pick(6000);
                for (uint32_t n = wait % 2 ? wait : 0; n > 0; --n) rig.in8(0x102);
                rig.write8(kVoiceControl, control);
                rig.write8(kVolumeControl, volumeControl);
                seen.push_back(rig.read8(kVoiceControl + kReadOffset));
                seen.push_back(rig.read8(kVolumeControl + kReadOffset));
                break;
            }
            case 11: {
                // A register that decides when the controls change next (or, the pan, does
                // not) is written alone between polls, which then wait past that frame.
                seen.push_back(rig.read8(kVolumeControl + kReadOffset));
                seen.push_back(rig.read8(kVoiceControl + kReadOffset));
                const Write& w = kStillFrameWrites[pick(std::size(kStillFrameWrites))];
                const auto value = static_cast<uint16_t>((pick(0x10000) & w.mask) | w.set);
                if (w.wide) {
                    rig.write16(w.reg, value);
                } else {
                    rig.write8(w.reg, static_cast<uint8_t>(value));
                }
                poll(pick(3000));
                break;
            }
            default:
                // Time passes: the driver waits.
                for (uint32_t n = pick(6000); n > 0; --n) rig.in8(0x102);
                break;
        }
    }
    return seen;
}

TEST(LazyMixing, ReadsAndSoundsAsIfEveryVoiceWereMixedAtEveryAccess) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 7u}) {
        CardRig lazy;
        lazy.timed();
        const std::vector<uint16_t> readLazily = drive(lazy, seed);
        CardRig eager;
        eager.timed_eagerly();
        ASSERT_EQ(readLazily, drive(eager, seed)) << "seed " << seed;
        const std::vector<int16_t>& heard = lazy.timed_output();
        ASSERT_GT(heard.size(), 10000u);
        ASSERT_EQ(heard, eager.timed_output()) << "seed " << seed;
        size_t sounding = 0;
        for (int16_t s : heard) sounding += s != 0;
        EXPECT_GT(sounding, heard.size() / 4) << "seed " << seed;
    }
}

}  // namespace
}  // namespace kvt::testing
