// gus_card_test.cpp - the emulated card alone, driven through its ports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gus/registers.h"
#include "hardware/timer_chips.h"
#include "tests/hardware/card_rig.h"

namespace kvt::testing {
namespace {

using namespace gf1;

constexpr uint32_t kSampleAt = 0x1000;

// Frames per second with n active voices.
double frame_rate(uint32_t voices) {
    return 617400.0 / voices;
}

// A DC "sample": n bytes of one value.
std::vector<uint8_t> dc(size_t n, uint8_t value) {
    return std::vector<uint8_t>(n, value);
}

TEST(GusCardProtocol, SixteenBitRegisterTakesOneWordOrTwoBytes) {
    CardRig rig;
    rig.voice(3);
    rig.write16(kFrequency, 0x1234);
    const uint16_t as_word = rig.read16(kFrequency + kReadOffset);
    rig.voice(4);
    rig.out8(0x103, kFrequency);
    rig.out8(0x104, 0x34);
    rig.out8(0x105, 0x12);
    EXPECT_EQ(as_word, 0x1234);
    EXPECT_EQ(rig.read16(kFrequency + kReadOffset), 0x1234);
    // An 8-bit register takes its value from the high data port and reads back there.
    rig.write8(kPan, 0x0C);
    EXPECT_EQ(rig.read8(kPan + kReadOffset), 0x0C);
    // Voice 3 kept its own value.
    rig.voice(3);
    EXPECT_EQ(rig.read8(kPan + kReadOffset), 7);
}

// A control register reads as written but for bit 7, which a write sets only together with
// bit 5; a voice number above 31 selects the voice of its low five bits.
TEST(GusCardProtocol, ControlsReadBackTheirPendingBitAndTheVoiceSelectTakesFiveBits) {
    CardRig rig;
    rig.voice(5);
    rig.write8(kVolumeControl, 0xA3);
    rig.write8(kVoiceControl, 0x83);
    rig.voice(5 + 32 * 3);
    EXPECT_EQ(rig.read8(kVolumeControl + kReadOffset), 0xA3);
    EXPECT_EQ(rig.read8(kVoiceControl + kReadOffset), 0x03);
    rig.write8(kVolumeControl, 0x23);
    rig.voice(5);
    EXPECT_EQ(rig.read8(kVolumeControl + kReadOffset), 0x23);
}

TEST(GusCardProtocol, DramIsReachedThroughTheAddressRegistersAndDoesNotAutoIncrement) {
    CardRig rig;
    rig.poke(0xABCDE, {0x5A});
    rig.poke(0x0BCDE, {0x11});
    EXPECT_EQ(rig.peek(0xABCDE), 0x5A);
    EXPECT_EQ(rig.peek(0x0BCDE), 0x11);
    // Reading the data port twice gives the same byte: the address stays put.
    EXPECT_EQ(rig.in8(0x107), 0x11);
    // The high address register keeps only bits 19..16.
    rig.write16(kDramAddressLow, 0xBCDE);
    rig.write8(kDramAddressHigh, 0xFA);
    EXPECT_EQ(rig.in8(0x107), 0x5A);
}

TEST(GusCardProtocol, ActiveVoicesSetTheFrameRate) {
    struct Case {
        uint8_t value;
        uint32_t voices;
        uint64_t framesPerSecond;
    };
    for (const Case& c : {Case{0xCD, 14, 44100}, Case{0xDF, 32, 19293}, Case{0xDB, 28, 22050},
                          Case{0xC3, 14, 44100}}) {
        CardRig rig;
        rig.write8(kActiveVoices, c.value);
        EXPECT_EQ(rig.card().chip().active_voices(), c.voices) << std::hex << int(c.value);
        ChipTimeline timeline(rig.card().chip(), nullptr);
        EXPECT_EQ(timeline.frames_due(pc::kPitClockHz), c.framesPerSecond);
    }
}

// Frames are made as they fall due, whether the clock comes at every count (one frame at a
// time, the common way) or in steps of many frames and more than a block; none at the start.
TEST(GusCardProtocol, TheTimelineMakesTheFramesDueAtEachCount) {
    for (uint8_t value : {uint8_t{0xCD}, uint8_t{0xDF}}) {
        CardRig rig;
        rig.write8(kActiveVoices, value);
        ChipTimeline timeline(rig.card().chip(), nullptr);
        uint64_t count = 0;
        for (uint64_t step : {0u, 1u, 1u, 2u, 1u, 3000u, 1u, 5u, 70000u, 1u}) {
            for (int repeat = 0; repeat < 200; ++repeat) {
                count += step;
                timeline.run_to(count);
                ASSERT_EQ(timeline.frames_rendered(), timeline.frames_due(count))
                    << std::hex << int(value) << std::dec << " at " << count;
            }
        }
    }
}

TEST(GusCardProtocol, VoicesAboveTheActiveCountAreFrozen) {
    CardRig rig;
    rig.start(14);
    rig.poke(kSampleAt, dc(64, 0x40));
    rig.play(13, kSampleAt, kSampleAt, kSampleAt + 64, 0x08, 0x0400);
    rig.play(14, kSampleAt, kSampleAt, kSampleAt + 64, 0x08, 0x0400);
    rig.render(10);
    rig.voice(13);
    EXPECT_EQ(rig.position(), (kSampleAt + 10) << 9);
    rig.voice(14);
    EXPECT_EQ(rig.position(), kSampleAt << 9);
}

// One period of a sine, as signed bytes.
std::vector<uint8_t> sine_period(size_t n, bool sixteen) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) {
        const double s = std::sin(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
        if (sixteen) {
            const auto w = static_cast<int16_t>(std::lround(s * 30000));
            out.push_back(static_cast<uint8_t>(w));
            out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8));
        } else {
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(s * 120))));
        }
    }
    return out;
}

// Rising zero crossings of the left channel.
int rising_crossings(const std::vector<int16_t>& stereo) {
    int n = 0;
    for (size_t i = 2; i < stereo.size(); i += 2) n += stereo[i - 2] < 0 && stereo[i] >= 0;
    return n;
}

TEST(GusCardPitch, LoopedSampleSoundsAtTheFrequencyTheControlValueAndVoiceCountGive) {
    struct Case {
        uint16_t fc;
        uint32_t voices;
        bool sixteen;
    };
    constexpr size_t kPeriod = 32;
    for (const Case& c :
         {Case{0x0400, 14, false}, Case{0x0200, 28, false}, Case{0x0C00, 32, false},
          Case{0x0184, 28, false}, Case{0x00DE, 16, true}, Case{0x0400, 20, true}}) {
        CardRig rig;
        rig.timed();
        rig.start(c.voices);
        // 16-bit data sits at an even byte address; the voice registers take its word index.
        const uint32_t byteAt = 0x40000 + kSampleAt;
        rig.poke(c.sixteen ? byteAt : kSampleAt, sine_period(kPeriod, c.sixteen));
        const uint32_t at = c.sixteen ? (byteAt & 0xC0000) | ((byteAt & 0x3FFFF) >> 1) : kSampleAt;
        rig.play(0, at, at, at + kPeriod, c.sixteen ? 0x0C : 0x08, c.fc, 0xFFF0, 7);
        const size_t before = rig.timed_output().size();
        // One second of the machine's clock.
        const uint64_t end = rig.now() + pc::kPitClockHz;
        while (rig.now() < end) rig.in8(0x103);
        std::vector<int16_t> out(rig.timed_output().begin() + static_cast<long>(before),
                                 rig.timed_output().end());
        const double expected = (c.fc >> 1) / 512.0 * frame_rate(c.voices) / kPeriod;
        EXPECT_NEAR(rising_crossings(out), expected, 1.5)
            << "fc " << std::hex << c.fc << std::dec << " voices " << c.voices;
    }
}

TEST(GusCardPitch, FractionalStepsAreInterpolated) {
    CardRig rig;
    rig.start(14);
    rig.poke(kSampleAt, {0, 64, 64, 64});
    // Half a sample per frame: frame 1 sits halfway between 0 and 64.
    rig.play(0, kSampleAt, kSampleAt, kSampleAt + 4, 0x08, 0x0200, 0xFFF0, 0);
    const std::vector<int16_t> out = rig.render(3);
    EXPECT_EQ(out[0], 0);
    EXPECT_NEAR(out[2], 32 * 256, 40);
    EXPECT_NEAR(out[4], 64 * 256, 40);
}

// The interpolation partner of the last location is the first one, as it is in memory
// when the voice sounds (written here while no voice did).
TEST(GusCardPitch, TheLastLocationInterpolatesTowardTheFirst) {
    CardRig rig;
    rig.start(14);
    rig.poke(0xFFFFF, {0});
    rig.poke(0x00000, {64});
    rig.play(0, 0xFFFFF, 0xFFF00, 0xFFFFF, 0x03, 0x0200, 0xFFF0, 0);  // stopped there
    rig.write16(kCurrentLow, ((0xFFFFFu << 9) & 0xFFFF) | 0x100);     // and half a sample on
    EXPECT_NEAR(rig.render(1)[0], 32 * 256, 40);
}

// Loop start 0x100, end 0x110, three samples a frame.
TEST(GusCardBoundaries, LoopsEndsAndStopBitsAsTheChipHandlesThem) {
    struct Case {
        const char* what;
        uint8_t mode;   // voice control written to start the voice
        uint32_t from;  // starting sample address
        uint32_t frames;
        uint32_t position;  // expected sample address afterwards
        uint8_t control;    // expected voice control read-back
    };
    const Case cases[] = {
        {"forward loop carries the overshoot", 0x08, 0x100, 6, 0x102, 0x08},
        {"bidirectional turns at the end", 0x18, 0x100, 6, 0x10E, 0x58},
        {"bidirectional goes on backward", 0x18, 0x100, 7, 0x10B, 0x58},
        {"no loop stops at the end", 0x00, 0x100, 6, 0x110, 0x01},
        {"and stays there", 0x00, 0x100, 9, 0x110, 0x01},
        {"16-bit stop keeps its mode bits", 0x04, 0x100, 6, 0x110, 0x05},
        {"backward loop jumps to the end", 0x48, 0x10F, 5, 0x110, 0x48},
        {"backward bidirectional turns at the start", 0x58, 0x10F, 6, 0x103, 0x18},
        {"backward without loop stops at the start", 0x40, 0x10F, 8, 0x100, 0x41},
        {"stop bit written: the voice stays", 0x02, 0x104, 5, 0x104, 0x02},
        {"stopped bit written: the voice stays", 0x09, 0x104, 5, 0x104, 0x09},
    };
    for (const Case& c : cases) {
        CardRig rig;
        rig.start(14);
        rig.play(0, c.from, 0x100, 0x110, c.mode, 0x0C00);
        rig.render(c.frames);
        rig.voice(0);
        EXPECT_EQ(rig.position(), c.position << 9) << c.what;
        EXPECT_EQ(rig.read8(kVoiceControl + kReadOffset), c.control) << c.what;
    }
}

TEST(GusCardBoundaries, FrequencyBitZeroIsNotPartOfTheStep) {
    CardRig rig;
    rig.start(14);
    rig.play(0, 0x100, 0x100, 0x200, 0x08, 0x0401);
    rig.render(16);
    rig.voice(0);
    EXPECT_EQ(rig.position(), (0x100u + 16) << 9);
}

TEST(GusCardAddressing, SixteenBitIndicesFetchTheWordsOfTheirBank) {
    struct Case {
        uint32_t index;
        uint32_t byte;
    };
    // Index bits 19..18 are the bank and pass through; the word index within the bank doubles.
    for (const Case& c : {Case{0x40000, 0x40000}, Case{0x80000, 0x80000}, Case{0x1FFFF, 0x3FFFE},
                          Case{0x20000, 0x00000}, Case{0xC1234, 0xC2468}}) {
        CardRig rig;
        rig.start(14);
        rig.poke(c.byte, {0x00, 0x40});  // 0x4000
        // Stopped, 16-bit: the voice gives the word at its position without moving.
        rig.play(0, c.index, c.index, c.index + 1, 0x05, 0, 0xFFF0, 0);
        const std::vector<int16_t> out = rig.render(1);
        EXPECT_NEAR(out[0], 0x4000 * 511 / 512, 1) << std::hex << c.index;
    }
}

TEST(GusCardRamp, RampFromSilenceToFullTakesTheTimeTheRateGives) {
    struct Case {
        uint8_t rate;
        uint32_t voices;
        uint64_t frames;  // ceil((0xEF0 - 0x040) / step per frame)
    };
    for (const Case& c : {Case{0x3F, 14, 60}, Case{0x3F, 32, 60}, Case{0x7F, 14, 478},
                          Case{0x01, 14, 3760}, Case{0x8A, 28, 24064}}) {
        for (bool up : {true, false}) {
            CardRig rig;
            rig.timed();
            rig.start(c.voices);
            rig.voice(0);  // the voice is stopped: its ramp runs all the same
            rig.write8(kRampRate, c.rate);
            rig.write8(kRampStart, 0x04);
            rig.write8(kRampEnd, 0xEF);
            rig.write16(kVolume, up ? 0x0400 : 0xEF00);
            EXPECT_EQ(rig.read8(kVolumeControl + kReadOffset), 0x03);
            rig.write8(kVolumeControl, up ? 0x00 : 0x40);
            const uint64_t began = rig.now();
            const uint8_t running = rig.read8(kVolumeControl + kReadOffset);
            uint8_t vc = running;
            // Bounded, so that a ramp that never ends fails instead of hanging.
            const uint64_t limit = began + 4 * pc::kPitClockHz;
            while ((vc & 1) == 0 && rig.now() < limit) vc = rig.read8(kVolumeControl + kReadOffset);
            const double seconds = static_cast<double>(rig.now() - began) / pc::kPitClockHz;
            const double expected = static_cast<double>(c.frames) / frame_rate(c.voices);
            EXPECT_NEAR(seconds, expected, 2.5 / frame_rate(c.voices))
                << "rate " << std::hex << int(c.rate) << (up ? " up" : " down");
            EXPECT_EQ(running, up ? 0x00 : 0x40);
            EXPECT_EQ(vc, up ? 0x01 : 0x41);
            EXPECT_EQ(rig.read16(kVolume + kReadOffset), up ? 0xEF00 : 0x0400);
        }
    }
}

TEST(GusCardRamp, RampWhoseLimitIsPassedEndsAtOnceOnTheLimit) {
    CardRig rig;
    rig.start(14);
    rig.voice(0);
    rig.write16(kVolume, 0x0000);
    rig.write8(kRampStart, 0x04);
    rig.write8(kRampEnd, 0xFC);
    rig.write8(kVolumeControl, 0x40);
    rig.render(1);
    EXPECT_EQ(rig.read8(kVolumeControl + kReadOffset), 0x41);
    EXPECT_EQ(rig.read16(kVolume + kReadOffset), 0x0400);
}

// A DC sample of 0x40 (16384 on the 16-bit scale) at full volume.
TEST(GusCardPan, PanPositionsBalanceLeftAndRight) {
    struct Case {
        uint8_t pan;
        double left;
        double right;
    };
    const double full = 16384.0 * 511 / 512;
    for (const Case& c : {Case{0, 1.0, 0.0}, Case{7, 0.7071, 0.7071}, Case{8, 0.6344, 0.7730},
                          Case{15, 0.0, 1.0}}) {
        CardRig rig;
        rig.start(14);
        rig.poke(kSampleAt, dc(16, 0x40));
        rig.play(0, kSampleAt, kSampleAt, kSampleAt + 16, 0x08, 0x0400, 0xFFF0, c.pan);
        const std::vector<int16_t> out = rig.render(4);
        EXPECT_NEAR(out[6], full * c.left, 3) << "pan " << int(c.pan);
        EXPECT_NEAR(out[7], full * c.right, 3) << "pan " << int(c.pan);
    }
}

TEST(GusCardGain, VolumeStepsOfOneOctaveHalveTheLevel) {
    CardRig rig;
    rig.start(14);
    rig.poke(kSampleAt, dc(16, 0x40));
    rig.play(0, kSampleAt, kSampleAt, kSampleAt + 16, 0x08, 0x0400, 0xFFF0, 0);
    const int16_t top = rig.render(1)[0];
    for (uint16_t v : {0xEFF0, 0xDFF0, 0xCFF0}) {
        rig.voice(0);
        rig.write16(kVolume, v);
        const int16_t level = rig.render(1)[0];
        EXPECT_NEAR(level, top >> ((0xFFF0 - v) >> 12), 1) << std::hex << v;
    }
    // The lowest octave is silence.
    rig.write16(kVolume, 0x0FF0);
    EXPECT_EQ(rig.render(1)[0], 0);
}

TEST(GusCardMix, ManyLoudVoicesSaturateAtSixteenBits) {
    CardRig rig;
    rig.start(20);
    rig.poke(kSampleAt, dc(16, 0x7F));
    for (uint8_t v = 0; v < 20; ++v)
        rig.play(v, kSampleAt, kSampleAt, kSampleAt + 16, 0x08, 0x0400, 0xFFF0, 0);
    const std::vector<int16_t> out = rig.render(2);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], 0);
}

// Two voices at full volume, hard left, of a DC sample 0x40: 2 * 0x4000 * 511/512 on the left
// before the output stage; silence on the right.
void play_two_voices_hard_left(CardRig& rig) {
    rig.start(14);
    rig.poke(kSampleAt, dc(16, 0x40));
    for (uint8_t v = 0; v < 2; ++v)
        rig.play(v, kSampleAt, kSampleAt, kSampleAt + 16, 0x08, 0x0400, 0xFFF0, 0);
}

TEST(GusCardMix, OutputGainActsBeforeTheSaturationWhichIsCounted) {
    const struct {
        int32_t gain;
        int16_t left;
        uint64_t clipped;
    } cases[] = {
        {Gf1Chip::kUnityGain, 32704, 0},
        {Gf1Chip::kUnityGain / 2, 16352, 0},
        {Gf1Chip::kUnityGain * 2, 32767, 2},  // both frames' left samples
    };
    for (const auto& c : cases) {
        CardRig rig;
        play_two_voices_hard_left(rig);
        rig.card().chip().set_output_gain(c.gain);
        const std::vector<int16_t> out = rig.render(2);
        EXPECT_EQ(out[2], c.left) << c.gain;
        EXPECT_EQ(out[3], 0) << c.gain;
        EXPECT_EQ(rig.card().chip().clipped_samples(), c.clipped) << c.gain;
    }
}

TEST(GusCardMix, ABlockKeepsTheOutputStageOfEachFrameAndADroppedOneCountsItsClips) {
    // 32704 on the left at unity, saturated and clipped at twice that.
    CardRig rig;
    play_two_voices_hard_left(rig);
    Gf1Chip& chip = rig.card().chip();
    auto lefts = [&chip] {
        std::vector<int16_t> out(2 * chip.pending_frames());
        chip.take(out.data());
        std::vector<int16_t> left;
        for (size_t k = 0; k < out.size(); k += 2) left.push_back(out[k]);
        return left;
    };
    // A change within the block: the frames before it as they were.
    chip.advance(3);
    chip.set_output_gain(Gf1Chip::kUnityGain * 2);
    chip.advance(2);
    EXPECT_EQ(lefts(), (std::vector<int16_t>{32704, 32704, 32704, 32767, 32767}));
    EXPECT_EQ(chip.clipped_samples(), 2u);
    // Dropped frames clip all the same, and leave nothing behind for the next block.
    chip.advance(4);
    chip.take(nullptr);
    EXPECT_EQ(chip.clipped_samples(), 6u);
    chip.set_output_gain(Gf1Chip::kUnityGain);
    chip.advance(1);
    chip.set_mix_control(0x0B);  // line output off
    chip.advance(1);
    EXPECT_EQ(lefts(), (std::vector<int16_t>{32704, 0}));
    EXPECT_EQ(chip.clipped_samples(), 6u);
}

TEST(GusCardMix, OutputNeedsTheDacBitAndTheLineOutput) {
    struct Case {
        uint8_t reset;
        uint8_t mix;
        bool heard;
    };
    for (const Case& c : {Case{0x07, 0x09, true}, Case{0x03, 0x08, true}, Case{0x01, 0x09, false},
                          Case{0x07, 0x0B, false}}) {
        CardRig rig;
        rig.start(14);
        rig.poke(kSampleAt, dc(16, 0x40));
        rig.play(0, kSampleAt, kSampleAt, kSampleAt + 16, 0x08, 0x0400, 0xFFF0, 0);
        rig.write8(kReset, c.reset);
        rig.out8(0x000, c.mix);
        EXPECT_EQ(rig.render(2)[2] != 0, c.heard) << std::hex << int(c.reset) << " " << int(c.mix);
    }
}

TEST(GusCardReset, AfterAResetEveryVoiceIsSilentAndDramIsKept) {
    CardRig rig;
    rig.start(32);
    rig.poke(kSampleAt, dc(16, 0x50));
    for (uint8_t v = 0; v < 32; ++v) {
        rig.play(v, kSampleAt, kSampleAt, kSampleAt + 16, 0x08, 0x0400, 0xFFF0,
                 static_cast<uint8_t>(v & 15));
        rig.write8(kRampStart, 0x04);
        rig.write8(kRampEnd, 0xFC);
        rig.write8(kVolumeControl, 0x40);  // a ramp running as well
    }
    ASSERT_NE(rig.render(4)[6], 0);
    rig.write8(kReset, 0x00);
    rig.write8(kReset, 0x01);
    rig.write8(kReset, 0x07);
    for (int16_t s : rig.render(64)) ASSERT_EQ(s, 0);
    for (uint8_t v = 0; v < 32; ++v) {
        rig.voice(v);
        EXPECT_EQ(rig.read8(kVoiceControl + kReadOffset), 0x01);
        EXPECT_EQ(rig.read8(kVolumeControl + kReadOffset), 0x01);
        EXPECT_EQ(rig.read16(kVolume + kReadOffset), 0);
    }
    EXPECT_EQ(rig.card().chip().active_voices(), 14u);
    EXPECT_EQ(rig.peek(kSampleAt + 3), 0x50);
}

}  // namespace
}  // namespace kvt::testing
