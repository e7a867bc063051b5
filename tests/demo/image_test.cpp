// image_test.cpp - the embedded COPPER LANTERN image keeps every value its layout fixes.
//
// The values come from the one statement of the layout (demo/generator/fixed_layout.h); the
// reading of the image is this test's own, from the file format, so a slip in the generator's
// writer or in its own check shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "demo/embedded_tune.h"
#include "demo/generator/fixed_layout.h"

namespace {

using namespace kvt::tune;

// Checks the embedded tune image region by region against the layout constants: header, offset
// tables and pattern blocks, instrument records, pattern events, and sample data. Fields are read
// through small little-endian helpers, and no test depends on another, since each works on its own
// copy of the bytes. Patterns are walked twice, once for their extent and once for their content;
// both walks rely on a zero byte closing each row. ASSERT is used mainly where a wrong value would
// send later reads astray, EXPECT where the test can go on.
uint32_t u16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t u24(const uint8_t* p) {
    return u16(p) | (p[2] << 16);
}
// The top byte is widened to unsigned before the shift, because as a promoted int a value of 0x80
// or more would reach the sign bit.
uint32_t u32(const uint8_t* p) {
    return u24(p) | (static_cast<uint32_t>(p[3]) << 24);
}

// A copy, so the tests see the image as the program embeds it, before any decoding.
std::vector<uint8_t> image() {
    return {copper_lantern_image, copper_lantern_image + COPPER_LANTERN_IMAGE_SIZE};
}

TEST(DemoImage, HeaderHoldsTheFixedValues) {
    const std::vector<uint8_t> img = image();
    const uint8_t* h = img.data();
    ASSERT_EQ(img.size(), kImageSize);
    EXPECT_EQ(u32(h), 0x0054564Bu);  // "KVT" and a zero byte
    struct Field {
        uint32_t offset, size;
        int64_t value;
    };
    const Field fields[] = {
        {0x04, 4, kOrderCount},       {0x08, 4, kRestartPosition}, {0x0C, 4, kChannelCount},
        {0x10, 4, kPatternCount},     {0x14, 4, kInstrumentCount}, {0x18, 1, kInitialSpeed},
        {0x19, 1, kInitialTempo},     {0x1A, 1, kFlags},           {0x1B, 1, 0},
        {0x1C, 4, kSampleDataOffset}, {0x20, 4, kSample8Count},    {0x24, 4, 0},
        {0x28, 4, kMinPeriod},        {0x2C, 4, kMaxPeriod}};
    for (const Field& f : fields) {
        // Four-byte fields are compared as signed numbers, so a stored 0xFFFFFFFF reads as -1;
        // single bytes stay 0 to 255.
        const int64_t got = f.size == 1 ? h[f.offset] : static_cast<int32_t>(u32(h + f.offset));
        EXPECT_EQ(got, f.value) << "header field at 0x" << std::hex << f.offset;
    }
    for (int c = 0; c < 32; ++c) EXPECT_EQ(h[0x30 + c], kChannelPanning) << "channel " << c;
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(h[0x50 + i], i < kOrderCount ? kOrders[i] : 0) << "order " << i;
}

TEST(DemoImage, BlocksLieWhereTheLayoutPutsThem) {
    const std::vector<uint8_t> img = image();
    const uint8_t* h = img.data();
    // The table holds 128 four-byte offsets and ends at 0x150 + 512 = 0x350, where the pattern
    // offsets begin. Entries past the last instrument must be zero.
    for (uint32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(u32(h + 0x150 + 4 * i),
                  i < kInstrumentCount ? kInstrumentsOffset + kInstrumentRecordSize * i : 0)
            << "instrument " << i + 1;
    }
    // Carries the offset at which the next pattern has to start, so a gap or an overlap between
    // two patterns fails at once.
    uint32_t at = kPatternsOffset;
    for (uint32_t p = 0; p < 256; ++p) {
        const uint32_t off = u32(h + 0x350 + 4 * p);
        if (p >= kPatternCount) {
            EXPECT_EQ(off, 0u) << "pattern " << p;
            continue;
        }
        ASSERT_EQ(off, at) << "pattern " << p << " does not follow the one before";
        ASSERT_EQ(u32(h + at), kPatternRows[p]) << "rows of pattern " << p;
        at += 4;
        for (uint32_t r = 0; r < kPatternRows[p]; ++r) {
            while (h[at] != 0) {
                const uint8_t f = h[at];
                // The flag byte tells how long the event is: 0x20 adds note and instrument, 0x40 a
                // volume byte, 0x80 an effect and its parameter. For example, 0xA3 is channel 3
                // with note and effect, 1 + 2 + 2 = 5 bytes.
                at += 1 + ((f & 0x20) ? 2 : 0) + ((f & 0x40) ? 1 : 0) + ((f & 0x80) ? 2 : 0);
                // Strictly below, because the zero that closes the row must still fit ahead of the
                // samples.
                ASSERT_LT(at, kSampleDataOffset)
                    << "pattern " << p << " row " << r << " runs into the samples";
            }
            // Steps over the closing zero; an empty row is this one byte.
            ++at;
        }
    }
    EXPECT_EQ(at, kPatternsLast + 1) << "the last pattern must end where the samples begin";
    EXPECT_EQ(kPatternsLast + 1, kSampleDataOffset);
}

TEST(DemoImage, InstrumentTableToTheLastColumn) {
    const std::vector<uint8_t> img = image();
    for (uint32_t i = 0; i < kInstrumentCount; ++i) {
        SCOPED_TRACE("instrument " + std::to_string(i + 1));
        const FixedInstrument& t = kInstruments[i];
        const uint8_t* r = img.data() + kInstrumentsOffset + kInstrumentRecordSize * i;
        EXPECT_EQ(u32(r), 1u);  // one sample
        for (int n = 0; n < 96; ++n) EXPECT_EQ(r[4 + n], 0) << "note " << n + 1;
        EXPECT_EQ(u16(r + 0x64), t.fadeout);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(r[0x66 + k], t.autoVibrato[k]) << "auto-vibrato field " << k;
        // The record stores the index of the last point, not the count: four points are stored as
        // 3.
        EXPECT_EQ(r[0x6A], t.pointCount - 1);
        EXPECT_EQ(r[0x6B], t.sustain);
        EXPECT_EQ(r[0x6C], t.loopStart);
        EXPECT_EQ(r[0x6D], t.loopEnd);
        for (uint32_t p = 0; p < 12; ++p) {
            const bool used = p < t.pointCount;
            EXPECT_EQ(u16(r + 0x6E + 4 * p), used ? t.points[p][0] : 0) << "volume point " << p;
            EXPECT_EQ(u16(r + 0x70 + 4 * p), used ? t.points[p][1] : 0) << "volume point " << p;
            // One word covers both halves of a point: position 0 in the low 16 bits and value 32
            // in the high 16 bits.
            EXPECT_EQ(u32(r + 0xA2 + 4 * p), p == 0 ? 32u << 16 : 0u) << "panning point " << p;
        }
        EXPECT_EQ(r[0x9E], 0);
        EXPECT_EQ(r[0x9F], 255);
        EXPECT_EQ(r[0xA0], 0);
        EXPECT_EQ(r[0xA1], 255);
        const uint8_t* s = r + 0x100;
        EXPECT_EQ(u24(s), t.start);
        EXPECT_EQ(u24(s + 3), t.sampleLoopStart);
        EXPECT_EQ(u24(s + 6), t.end);
        EXPECT_EQ(s[9], t.voiceMode);
        EXPECT_EQ(s[10], t.volume);
        EXPECT_EQ(s[11], t.panning);
        EXPECT_EQ(static_cast<int16_t>(u16(s + 12)), t.relativePitch);
    }
}

TEST(DemoImage, EventsUseOnlyTheFixedVocabulary) {
    const std::vector<uint8_t> img = image();
    const uint8_t* h = img.data();
    std::set<uint8_t> kinds, speeds, effects;
    int lowNote = 255, highNote = 0, lowVol = 255, highVol = 0, keyOffs = 0;
    for (uint32_t p = 0; p < kPatternCount; ++p) {
        uint32_t at = u32(h + 0x350 + 4 * p);
        const uint32_t rows = u32(h + at);
        at += 4;
        for (uint32_t r = 0; r < rows; ++r) {
            // Starts below channel 0 so that the strict comparison accepts it, while a repeated or
            // descending channel within the row fails.
            int last = -1;
            for (; h[at] != 0;) {
                const uint8_t f = h[at++];
                EXPECT_GT(f & 0x1F, last) << "pattern " << p << " row " << r << ": channel order";
                EXPECT_LT(f & 0x1F, kChannelCount) << "pattern " << p << " row " << r;
                last = f & 0x1F;
                kinds.insert(f & 0xE0);
                if (f & 0x20) {
                    const uint8_t note = h[at++];
                    // The instrument byte follows the note even for a key-off. The macro evaluates
                    // its argument once, so `at` moves by one.
                    EXPECT_LE(h[at++], kInstrumentCount) << "instrument number";
                    // Key-offs are counted apart; otherwise 97 would become the highest note.
                    if (note == 97) {
                        ++keyOffs;
                    } else {
                        lowNote = std::min<int>(lowNote, note);
                        highNote = std::max<int>(highNote, note);
                    }
                }
                if (f & 0x40) {
                    const uint8_t v = h[at++];
                    // Volumes 0 to 64 are stored as 0x10 to 0x50, so the subtraction below cannot
                    // go negative.
                    ASSERT_TRUE(v >= 0x10 && v <= 0x50)
                        << "a volume byte that does not set the volume";
                    lowVol = std::min(lowVol, v - 0x10);
                    highVol = std::max(highVol, v - 0x10);
                }
                if (f & 0x80) {
                    const uint8_t e = h[at++], x = h[at++];
                    effects.insert(e);
                    if (e == 0x0F) speeds.insert(x);
                }
            }
            ++at;
        }
    }
    // With these four combinations, volume comes only with a note, and never together with an
    // effect.
    EXPECT_EQ(kinds, (std::set<uint8_t>{0x20, 0x60, 0x80, 0xA0}));
    EXPECT_EQ(lowNote, kLowestNote);
    EXPECT_EQ(highNote, kHighestNote);
    EXPECT_EQ(keyOffs, kKeyOffs);
    EXPECT_EQ(lowVol, kLowestVolume);
    EXPECT_EQ(highVol, kHighestVolume);
    // 2xx, 3xx, Cxx, Fxx, EDx (stored 0x31), EEx (stored 0x32).
    EXPECT_EQ(effects, (std::set<uint8_t>{0x02, 0x03, 0x0C, 0x0F, 0x31, 0x32}));
    EXPECT_EQ(speeds, std::set<uint8_t>(std::begin(kSpeeds), std::end(kSpeeds)))
        << "speeds only, no tempo change";
}

TEST(DemoImage, SamplesDecodeToTheirLayout) {
    std::vector<uint8_t> data(copper_lantern_image + kSampleDataOffset,
                              copper_lantern_image + COPPER_LANTERN_IMAGE_SIZE);
    ASSERT_EQ(data.size(), kSample8Count);
    ASSERT_EQ(data.size() % 16, 0u) << "whole units of the upload";
    uint8_t sum = 0;
    // Undoes the delta coding with a sum that wraps at 256: stored 5, 3, 254 become 5, 8, 6. The
    // sum runs on across sample borders, so the region must be decoded as a whole.
    for (uint8_t& b : data) b = sum = static_cast<uint8_t>(sum + b);
    uint32_t next = 0;
    for (uint32_t i = 0; i < kInstrumentCount; ++i) {
        const FixedInstrument& s = kInstruments[i];
        EXPECT_EQ(s.start, next) << "samples lie back to back";
        const bool pingpong = (s.voiceMode & 0x10) != 0;
        // A forward loop goes back to its first byte, while a ping-pong loop turns round on its
        // last, so the extra byte copies one or the other.
        const uint8_t repeated = pingpong ? data[s.end - 1] : data[s.sampleLoopStart];
        EXPECT_EQ(data[s.end], repeated) << "instrument " << i + 1 << ": the extra byte at the end";
        bool sounds = false;
        for (uint32_t k = s.start; k < s.end; ++k) sounds |= data[k] != 0;
        EXPECT_TRUE(sounds) << "instrument " << i + 1 << " is silent";
        // `end` is exclusive and the extra byte sits at that index, hence the next sample starts
        // one later.
        next = s.end + 1;
    }
    EXPECT_EQ(next, kSampleBytes);
    // These are decoded values, so zero here also means that the running sum has returned to zero.
    for (uint32_t k = kSampleBytes; k < kSample8Count; ++k)
        EXPECT_EQ(data[k], 0) << "padding byte " << k;
}

}  // namespace
