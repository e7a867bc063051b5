// Samples on the card: loops, extra bytes, 16-bit addressing, padding, memory and fitting.
#include <gtest/gtest.h>

#include "player/module_image.h"
#include "tests/xm/xm_test_support.h"

namespace kvt::test {
namespace {

// Checks how samples are laid out in the card's memory block: start, loop and end addresses, the
// value stored after the end, alignment, padding and what happens when memory runs out. Specs go
// through convert() or refusal(), and the tests then read the SongSample addresses and the bytes
// of sampleData. The samples made here start at -50 and rise by 1, so a stored byte reveals which
// source value it came from. 8-bit samples lie first in the block and 16-bit ones after them,
// which the address arithmetic in the tests relies on.
XmSampleSpec sample8(size_t n, uint8_t loop_bits = 0, uint32_t ls = 0, uint32_t ll = 0) {
    XmSampleSpec s;
    s.values = ramp(n, -50, 1);
    s.loopBits = loop_bits;
    s.loopStart = ls;
    s.loopLength = ll;
    return s;
}

struct LoopCase {
    const char* what;
    XmSampleSpec sample;
    // `end` is exclusive: a loop of 20 + 60 has its last value at 79 and ends at 80.
    uint32_t loopStart, end;
    uint8_t voiceMode;
    int16_t extra;  // the value stored at `end`
};

TEST(SampleConversion, LoopsAndTheExtraByte) {
    // The extra value is what the voice meets after the last one: the loop's first value for a
    // forward loop (index 20, -30), otherwise a repeat of the last (index 79, 29, or index 99,
    // 49). Mode bit 0x08 marks a loop and 0x10 ping-pong. Loops that are empty or do not fit leave
    // the whole sample unlooped.
    const LoopCase cases[] = {
        {"forward loop 20+60 of 100", sample8(100, 1, 20, 60), 20, 80, 0x08, -50 + 20},
        {"ping-pong loop 20+60 of 100", sample8(100, 2, 20, 60), 20, 80, 0x18, -50 + 79},
        {"loop type 3 plays ping-pong", sample8(100, 3, 20, 60), 20, 80, 0x18, -50 + 79},
        {"no loop keeps every value", sample8(100), 0, 100, 0x00, -50 + 99},
        {"loop length 0 is no loop", sample8(100, 1, 20, 0), 0, 100, 0x00, -50 + 99},
        {"loop start past the end is no loop", sample8(100, 1, 100, 10), 0, 100, 0x00, -50 + 99},
        {"a loop past the end is dropped", sample8(100, 1, 50, 60), 0, 100, 0x00, -50 + 99},
    };
    for (const LoopCase& c : cases) {
        const Converted out = convert(song_with({instrument_with({c.sample})}));
        ASSERT_EQ(out.song.instruments.size(), 1u) << c.what;
        const SongSample& s = out.song.instruments[0].samples.at(0);
        EXPECT_EQ(s.start, 0u) << c.what;
        EXPECT_EQ(s.loopStart, c.loopStart) << c.what;
        EXPECT_EQ(s.end, c.end) << c.what;
        EXPECT_EQ(s.voiceMode, c.voiceMode) << c.what;
        EXPECT_EQ(static_cast<int8_t>(out.song.sampleData[c.end]), c.extra) << c.what;
        // Values before the loop must survive too, so the check starts at 0 and not at loopStart.
        for (uint32_t i = 0; i < c.end; ++i) {
            ASSERT_EQ(static_cast<int8_t>(out.song.sampleData[i]), -50 + static_cast<int>(i))
                << c.what;
        }
    }
}

TEST(SampleConversion, LoopPastTheEndIsClampedOnRequest) {
    // The same sample loses its loop by default. Here 50 + 60 = 110 is cut to 100, which leaves a
    // loop of 50 values.
    const Converted out =
        convert(song_with({instrument_with({sample8(100, 1, 50, 60)})}), {.clampLoops = true});
    const SongSample& s = out.song.instruments[0].samples[0];
    EXPECT_EQ(s.voiceMode, 0x08);
    EXPECT_EQ(s.loopStart, 50u);
    EXPECT_EQ(s.end, 100u);
    EXPECT_TRUE(has_warning(
        out.warnings,
        "ins 1 smp 0 (loop end 110 of 100 values): loops past the sample's end clamped"));
}

TEST(SampleConversion, EightAndSixteenBitSamplesShareTheBlock) {
    XmSampleSpec wide;
    wide.sixteenBit = true;
    for (int i = 0; i < 1000; ++i) wide.values.push_back(static_cast<int16_t>(i * 30 - 15000));
    wide.loopBits = 2;
    wide.loopStart = 100;
    wide.loopLength = 800;
    XmInstrumentSpec ins = instrument_with({sample8(100, 1, 20, 60), sample8(50), wide});
    // Each sample needs at least one note, since samples that no note plays are left out of the
    // result.
    for (int n = 0; n < 96; ++n) ins.noteSample[n] = static_cast<uint8_t>(n % 3);
    const Converted out = convert(song_with({ins}));
    const auto& s = out.song.instruments[0].samples;
    ASSERT_EQ(s.size(), 3u);
    // The first sample ends at 80 and has its extra byte there, so the second starts at 81; that
    // one ends at 131 and its extra byte fills the block up to 132.
    EXPECT_EQ(s[1].start, 81u);
    EXPECT_EQ(s[1].loopStart, 81u);
    EXPECT_EQ(s[1].end, 131u);
    // The words start at byte 132, which the voice addresses as word 66.
    EXPECT_EQ(s[2].start, 66u);
    // Word 66 plus 100 is the loop start and 66 + 900 the end; the 100 values after the loop are
    // not stored.
    EXPECT_EQ(s[2].loopStart, 166u);
    EXPECT_EQ(s[2].end, 966u);
    // This is ping-pong mode 0x18 with the 16-bit flag 0x04 added.
    EXPECT_EQ(s[2].voiceMode, 0x1C);
    EXPECT_EQ(out.song.sample8Count, 132u);
    // 900 values and one extra word make 901; one more pads the block to 132 + 2 * 902 = 1936
    // bytes, a multiple of 16.
    EXPECT_EQ(out.song.sample16Count, 902u);
    auto word = [&](uint32_t byte) {
        return static_cast<int16_t>(read_le16(&out.song.sampleData[byte]));
    };
    EXPECT_EQ(word(132), -15000);
    EXPECT_EQ(word(132 + 2 * 900), word(132 + 2 * 899));  // the extra word repeats value 899
}

TEST(SampleConversion, SixteenBitSamplesDoNotCrossACardBank) {
    XmSampleSpec wide;
    wide.sixteenBit = true;
    wide.values = std::vector<int16_t>(1000, 1234);
    // The 8-bit part takes 0x3FF01 bytes with its extra one. The 2002 bytes of words would then
    // run across 0x40000, so they move to that boundary.
    XmInstrumentSpec ins = instrument_with({sample8(0x3FF00), wide});
    for (int n = 48; n < 96; ++n) ins.noteSample[n] = 1;
    const Converted out = convert(song_with({ins}));
    const SongSample& s = out.song.instruments[0].samples[1];
    // Only the offset within a bank is halved for word addressing, not the bank itself, so byte
    // 0x40000 keeps its number instead of becoming 0x20000.
    EXPECT_EQ(s.start, 0x40000u);  // bank 1, word 0
    EXPECT_EQ(s.end, 0x40000u + 1000);
    EXPECT_EQ(read_le16(&out.song.sampleData[0x40000]), 1234);
}

TEST(SampleConversion, OddSixteenBitLengthConsumesItsStrayByte) {
    XmSampleSpec wide;
    wide.sixteenBit = true;
    wide.values = std::vector<int16_t>(197, 100);
    // 0x18B is 395 bytes, one more than 197 words need. The odd byte must be skipped without
    // becoming a value, or everything after it would be read one byte off.
    wide.byteLengthOverride = 0x18B;
    wide.extraBytes = {0x55};
    XmSampleSpec next = sample8(10);
    const Converted out = convert(song_with({instrument_with({wide}), instrument_with({next})}));
    EXPECT_EQ(out.song.instruments[0].samples[0].end - out.song.instruments[0].samples[0].start,
              197u);
    // The second instrument's data is read from the right place.
    const SongSample& s = out.song.instruments[1].samples[0];
    EXPECT_EQ(static_cast<int8_t>(out.song.sampleData[s.start + 9]), -50 + 9);
}

TEST(SampleConversion, BlockIsPaddedToSixteenBytesInItsLastRegion) {
    const Converted only8 = convert(song_with({instrument_with({sample8(12587)})}));
    // 12587 values and the extra byte make 12588, rounded up to 12592. Once 16-bit data follows,
    // the padding moves behind the words and the 8-bit part stays at 12588.
    EXPECT_EQ(only8.song.sample8Count, 12592u);
    EXPECT_EQ(only8.song.sample16Count, 0u);
    XmSampleSpec wide;
    wide.sixteenBit = true;
    wide.values = std::vector<int16_t>(10, 7);
    XmInstrumentSpec ins = instrument_with({sample8(12587), wide});
    for (int n = 48; n < 96; ++n) ins.noteSample[n] = 1;
    const Converted both = convert(song_with({ins}));
    EXPECT_EQ(both.song.sample8Count, 12588u);  // even, so that the words are aligned
    EXPECT_EQ((both.song.sample8Count + 2 * both.song.sample16Count) % 16, 0u);
}

TEST(SampleConversion, StereoSamplesAreMixedOrOnRequestRefused) {
    XmSampleSpec st;
    st.stereo = true;
    // The channels are stored one after the other, so frame 0 is 10 and 30 and mixes to their
    // mean, 20. Eight values give four frames.
    st.values = {10, 20, 30, 40, 30, 40, 50, 60};  // left 10..40, right 30..60
    const XmSpec spec = song_with({instrument_with({st})});
    EXPECT_EQ(refusal(spec, {.mixStereo = false}),
              "ins 1 smp 0: stereo sample refused (--no-mix-stereo; without it, it is mixed to "
              "mono)");
    const Converted out = convert(spec);
    EXPECT_EQ(out.song.instruments[0].samples[0].end, 4u);
    EXPECT_EQ(std::vector<uint8_t>(out.song.sampleData.begin(), out.song.sampleData.begin() + 4),
              (std::vector<uint8_t>{20, 30, 40, 50}));
    EXPECT_TRUE(has_warning(out.warnings, "ins 1 smp 0: stereo mixed to mono"));
}

TEST(SampleConversion, AdpcmSamplesAreDecoded) {
    XmSampleSpec packed;
    for (int i = 0; i < 16; ++i) packed.adpcmTable.push_back(static_cast<int8_t>(4 * (i - 8)));
    // Table entry i is 4 * (i - 8), and each nibble adds its entry to a running value: 0 + 16 + 16
    // + 0 - 32 + 28. The header's length is 5, but 16 table bytes and 3 packed bytes have to be
    // consumed before the next instrument.
    packed.adpcmNibbles = {12, 12, 8, 0, 15};  // steps +16 +16 0 -32 +28
    XmSampleSpec next = sample8(8);            // read from the right place after the packed data
    const Converted out = convert(song_with({instrument_with({packed}), instrument_with({next})}));
    EXPECT_EQ(std::vector<uint8_t>(out.song.sampleData.begin(), out.song.sampleData.begin() + 5),
              (std::vector<uint8_t>{16, 32, 32, 0, 28}));
    const SongSample& s = out.song.instruments[1].samples[0];
    EXPECT_EQ(static_cast<int8_t>(out.song.sampleData[s.start + 7]), -50 + 7);
}

TEST(SampleConversion, TooLargeForTheCardIsRefusedWithTheSizes) {
    const XmSpec spec = song_with({instrument_with({sample8(262144)})});
    // The extra byte makes 262,145, which rounds up to 262,160, so a sample exactly as large as
    // the card just misses. The message gives the padded total and the bare sample size.
    EXPECT_EQ(refusal(spec, {.cardMemory = 256u << 10}),
              "samples need 262,160 bytes, card has 262,144; largest: ins 1 smp 0 (262,145 bytes, "
              "8-bit); --fit makes it fit");
    EXPECT_EQ(refusal(spec, {.cardMemory = 512u << 10}), "");
}

TEST(SampleConversion, FitConvertsSixteenBitsFirstThenHalvesTheRate) {
    XmSampleSpec wide;
    wide.sixteenBit = true;
    for (int i = 0; i < 100000; ++i)
        wide.values.push_back(static_cast<int16_t>((i % 512) * 64 - 16384));
    XmInstrumentSpec two = instrument_with({wide, wide});
    for (int n = 48; n < 96; ++n) two.noteSample[n] = 1;
    const Converted to8 = convert(song_with({two}), {.cardMemory = 256u << 10, .fit = true});
    const SongSample& s = to8.song.instruments[0].samples[1];
    EXPECT_EQ(s.voiceMode & kVoice16Bit, 0);
    EXPECT_EQ(s.relativePitch, 0);
    // Half a step of 128 is added before the shift, so the value is rounded: -16256 >> 8 is -64.
    EXPECT_EQ(static_cast<int8_t>(to8.song.sampleData[s.start]), (-16384 + 128) >> 8);
    ASSERT_EQ(to8.steps.size(), 1u);
    // The second 16-bit sample would have started in the next bank of the card.
    EXPECT_EQ(to8.steps[0], "converted 2 16-bit samples to 8 bits: 462,160 -> 200,016 bytes");

    XmSampleSpec big = sample8(300000, 1, 1000, 299000);
    big.relativeNote = 2;
    const Converted halved =
        convert(song_with({instrument_with({big})}), {.cardMemory = 256u << 10, .fit = true});
    const SongSample& h = halved.song.instruments[0].samples[0];
    // Note +2 is 512, and half the rate is made up for by an octave, 12 * 256 = 3072. Loop start
    // and end are halved along with the data.
    EXPECT_EQ(h.relativePitch, 512 - 3072);
    EXPECT_EQ(h.loopStart, 500u);
    EXPECT_EQ(h.end, 150000u);
    ASSERT_EQ(halved.steps.size(), 1u);
    EXPECT_EQ(
        halved.steps[0],
        "ins 1 smp 0: half rate, 150,000 values, relative pitch -2560: 300,016 -> 150,016 bytes");

    // Each pair becomes its mean rounded toward 0, an odd last value stays as it is.
    XmSampleSpec odd;
    for (int i = 0; i < 270001; ++i)
        odd.values.push_back(static_cast<int16_t>((i * 37) % 256 - 128));
    const Converted means =
        convert(song_with({instrument_with({odd})}), {.cardMemory = 256u << 10, .fit = true});
    const SongSample& m = means.song.instruments[0].samples[0];
    ASSERT_EQ(m.end - m.start, 135001u);
    for (uint32_t i = 0; i < 135000; ++i) {
        // Integer division drops the fraction toward 0: the first pair, -128 and -91, gives -109,
        // where a shift would give -110.
        const int mean = (odd.values[2 * i] + odd.values[2 * i + 1]) / 2;
        ASSERT_EQ(static_cast<int8_t>(means.song.sampleData[m.start + i]), mean) << i;
    }
    EXPECT_EQ(static_cast<int8_t>(means.song.sampleData[m.start + 135000]), odd.values.back());
}

TEST(SampleConversion, UnusedInstrumentsGiveWayBeforeAnythingIsLost) {
    XmSpec spec =
        song_with({instrument_with({sample8(200000)}), instrument_with({sample8(200000)})});
    // `fit` is not set, yet the song is accepted: dropping data that is never played costs nothing
    // audible. The emptied instrument keeps its record, so the count stays at 2.
    const Converted out = convert(spec, {.cardMemory = 256u << 10});
    EXPECT_EQ(out.song.instruments.size(), 2u);
    EXPECT_EQ(out.song.instruments[1].samples.size(), 0u);
    EXPECT_TRUE(has_warning(out.steps, "dropped 1 samples of instruments that no pattern plays"));
}

}  // namespace
}  // namespace kvt::test
