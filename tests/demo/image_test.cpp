// image_test.cpp - the embedded COPPER LANTERN image keeps every value its layout fixes.
//
// The expectations are written out here on their own, not taken from the generator, so a
// slip in either shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "demo/embedded_tune.h"

namespace {

uint32_t u16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t u24(const uint8_t* p) {
    return u16(p) | (p[2] << 16);
}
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
    ASSERT_EQ(img.size(), 23483u);
    EXPECT_EQ(u32(h), 0x0054564Bu);  // "KVT" and a zero byte
    struct Field {
        uint32_t offset, size;
        int64_t value;
    };
    const Field fields[] = {{0x04, 4, 35},     {0x08, 4, 34},     {0x0C, 4, 10},    {0x10, 4, 16},
                            {0x14, 4, 8},      {0x18, 1, 12},     {0x19, 1, 176},   {0x1A, 1, 0x05},
                            {0x1B, 1, 0},      {0x1C, 4, 0x2A8B}, {0x20, 4, 12592}, {0x24, 4, 0},
                            {0x28, 4, -18432}, {0x2C, 4, 24576}};
    for (const Field& f : fields) {
        const int64_t got = f.size == 1 ? h[f.offset] : static_cast<int32_t>(u32(h + f.offset));
        EXPECT_EQ(got, f.value) << "header field at 0x" << std::hex << f.offset;
    }
    for (int c = 0; c < 32; ++c) EXPECT_EQ(h[0x30 + c], 128) << "channel " << c;
    const uint8_t orders[35] = {1, 2, 0, 3, 0, 4, 0, 3, 4, 5, 9, 9,  9,  10, 10, 11, 11, 8,
                                8, 7, 0, 3, 0, 4, 0, 3, 4, 5, 6, 12, 12, 12, 13, 15, 14};
    for (int i = 0; i < 256; ++i) EXPECT_EQ(h[0x50 + i], i < 35 ? orders[i] : 0) << "order " << i;
}

TEST(DemoImage, BlocksLieWhereTheLayoutPutsThem) {
    const std::vector<uint8_t> img = image();
    const uint8_t* h = img.data();
    for (uint32_t i = 0; i < 128; ++i)
        EXPECT_EQ(u32(h + 0x150 + 4 * i), i < 8 ? 0x750 + 272 * i : 0) << "instrument " << i + 1;
    const uint32_t rows[16] = {32, 28, 37, 32, 32, 32, 32, 128, 35, 32, 32, 32, 16, 48, 16, 16};
    uint32_t at = 0xFD0;
    for (uint32_t p = 0; p < 256; ++p) {
        const uint32_t off = u32(h + 0x350 + 4 * p);
        if (p >= 16) {
            EXPECT_EQ(off, 0u) << "pattern " << p;
            continue;
        }
        ASSERT_EQ(off, at) << "pattern " << p << " does not follow the one before";
        ASSERT_EQ(u32(h + at), rows[p]) << "rows of pattern " << p;
        at += 4;
        for (uint32_t r = 0; r < rows[p]; ++r) {
            while (h[at] != 0) {
                const uint8_t f = h[at];
                at += 1 + ((f & 0x20) ? 2 : 0) + ((f & 0x40) ? 1 : 0) + ((f & 0x80) ? 2 : 0);
                ASSERT_LT(at, 0x2A8Bu)
                    << "pattern " << p << " row " << r << " runs into the samples";
            }
            ++at;
        }
    }
    EXPECT_EQ(at, 0x2A8Bu) << "the last pattern must end at 0x2A8A";
}

TEST(DemoImage, InstrumentTableToTheLastColumn) {
    struct Row {
        uint16_t fadeout;
        uint8_t vib[4];
        std::vector<std::pair<uint16_t, uint16_t>> points;
        uint8_t sustain, loopStart, loopEnd;
        uint32_t start, sampleLoop, end;
        uint8_t mode, volume, panning;
        int16_t pitch;
    };
    const Row table[8] = {
        {128,
         {0, 0, 0, 0},
         {{6, 64}, {1, 64}, {0, 0}},
         255,
         0,
         255,
         0x0,
         0x0,
         0x2A,
         0x08,
         64,
         240,
         1358},
        {0,
         {0, 0, 0, 0},
         {{4, 64}, {1, 64}, {0, 0}},
         255,
         0,
         255,
         0x2B,
         0x176,
         0x25B,
         0x18,
         48,
         128,
         4296},
        {0,
         {0, 0, 0, 0},
         {{15, 64}, {31, 58}, {0, 0}},
         255,
         0,
         255,
         0x25C,
         0xB46,
         0x1388,
         0x18,
         64,
         103,
         0},
        {128,
         {0, 49, 6, 23},
         {{6, 64}, {15, 64}, {162, 37}, {0, 0}},
         255,
         0,
         255,
         0x1389,
         0x18E2,
         0x1963,
         0x08,
         64,
         0,
         -3072},
        {128,
         {0, 0, 0, 0},
         {{50, 0}, {151, 64}, {0, 0}},
         1,
         0,
         255,
         0x1964,
         0x1965,
         0x2A98,
         0x18,
         64,
         168,
         -3072},
        {128,
         {0, 0, 12, 29},
         {{14, 64}, {10, 8}, {8, 22}, {0, 8}},
         0,
         1,
         3,
         0x2A99,
         0x2E24,
         0x30AA,
         0x18,
         64,
         128,
         -3072},
        {610,
         {0, 130, 6, 21},
         {{11, 64}, {5, 15}, {7, 27}, {0, 14}},
         255,
         1,
         3,
         0x30AB,
         0x30AB,
         0x3100,
         0x08,
         64,
         128,
         0},
        {65535, {0, 0, 0, 0}, {{0, 64}}, 255, 0, 255, 0x3101, 0x3101, 0x312B, 0x08, 32, 128, 1358},
    };
    const std::vector<uint8_t> img = image();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("instrument " + std::to_string(i + 1));
        const Row& t = table[i];
        const uint8_t* r = img.data() + 0x750 + 272 * i;
        EXPECT_EQ(u32(r), 1u);  // one sample
        for (int n = 0; n < 96; ++n) EXPECT_EQ(r[4 + n], 0) << "note " << n + 1;
        EXPECT_EQ(u16(r + 0x64), t.fadeout);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(r[0x66 + k], t.vib[k]) << "auto-vibrato field " << k;
        EXPECT_EQ(r[0x6A], t.points.size() - 1);
        EXPECT_EQ(r[0x6B], t.sustain);
        EXPECT_EQ(r[0x6C], t.loopStart);
        EXPECT_EQ(r[0x6D], t.loopEnd);
        for (size_t p = 0; p < 12; ++p) {
            const auto want =
                p < t.points.size() ? t.points[p] : std::pair<uint16_t, uint16_t>{0, 0};
            EXPECT_EQ(u16(r + 0x6E + 4 * p), want.first) << "volume point " << p;
            EXPECT_EQ(u16(r + 0x70 + 4 * p), want.second) << "volume point " << p;
            EXPECT_EQ(u32(r + 0xA2 + 4 * p), p == 0 ? 32u << 16 : 0u) << "panning point " << p;
        }
        EXPECT_EQ(r[0x9E], 0);
        EXPECT_EQ(r[0x9F], 255);
        EXPECT_EQ(r[0xA0], 0);
        EXPECT_EQ(r[0xA1], 255);
        const uint8_t* s = r + 0x100;
        EXPECT_EQ(u24(s), t.start);
        EXPECT_EQ(u24(s + 3), t.sampleLoop);
        EXPECT_EQ(u24(s + 6), t.end);
        EXPECT_EQ(s[9], t.mode);
        EXPECT_EQ(s[10], t.volume);
        EXPECT_EQ(s[11], t.panning);
        EXPECT_EQ(static_cast<int16_t>(u16(s + 12)), t.pitch);
    }
}

TEST(DemoImage, EventsUseOnlyTheFixedVocabulary) {
    const std::vector<uint8_t> img = image();
    const uint8_t* h = img.data();
    std::set<uint8_t> kinds, speeds, effects;
    int lowNote = 255, highNote = 0, lowVol = 255, highVol = 0, keyOffs = 0;
    for (uint32_t p = 0; p < 16; ++p) {
        uint32_t at = u32(h + 0x350 + 4 * p);
        const uint32_t rows = u32(h + at);
        at += 4;
        for (uint32_t r = 0; r < rows; ++r) {
            int last = -1;
            for (; h[at] != 0;) {
                const uint8_t f = h[at++];
                EXPECT_GT(f & 0x1F, last) << "pattern " << p << " row " << r << ": channel order";
                EXPECT_LT(f & 0x1F, 10) << "pattern " << p << " row " << r;
                last = f & 0x1F;
                kinds.insert(f & 0xE0);
                if (f & 0x20) {
                    const uint8_t note = h[at++];
                    EXPECT_LE(h[at++], 8) << "instrument number";
                    if (note == 97) {
                        ++keyOffs;
                    } else {
                        lowNote = std::min<int>(lowNote, note);
                        highNote = std::max<int>(highNote, note);
                    }
                }
                if (f & 0x40) {
                    const uint8_t v = h[at++];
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
    EXPECT_EQ(kinds, (std::set<uint8_t>{0x20, 0x60, 0x80, 0xA0}));
    EXPECT_EQ(lowNote, 33);
    EXPECT_EQ(highNote, 85);
    EXPECT_EQ(keyOffs, 240);
    EXPECT_EQ(lowVol, 8);
    EXPECT_EQ(highVol, 56);
    // 2xx, 3xx, Cxx, Fxx, EDx (stored 0x31), EEx (stored 0x32).
    EXPECT_EQ(effects, (std::set<uint8_t>{0x02, 0x03, 0x0C, 0x0F, 0x31, 0x32}));
    EXPECT_EQ(speeds, (std::set<uint8_t>{1, 3, 11, 12, 24})) << "speeds only, no tempo change";
}

TEST(DemoImage, SamplesDecodeToTheirLayout) {
    std::vector<uint8_t> data(copper_lantern_image + 0x2A8B,
                              copper_lantern_image + COPPER_LANTERN_IMAGE_SIZE);
    ASSERT_EQ(data.size(), 12592u);
    ASSERT_EQ(data.size() % 16, 0u) << "787 whole units of the upload";
    uint8_t sum = 0;
    for (uint8_t& b : data) b = sum = static_cast<uint8_t>(sum + b);
    struct Sample {
        uint32_t size, start, loopStart;
        bool pingpong;
    };
    const Sample samples[8] = {{43, 0x0, 0x0, false},        {561, 0x2B, 0x176, true},
                               {4397, 0x25C, 0xB46, true},   {1499, 0x1389, 0x18E2, false},
                               {4405, 0x1964, 0x1965, true}, {1554, 0x2A99, 0x2E24, true},
                               {86, 0x30AB, 0x30AB, false},  {43, 0x3101, 0x3101, false}};
    uint32_t next = 0;
    for (int i = 0; i < 8; ++i) {
        const Sample& s = samples[i];
        EXPECT_EQ(s.start, next) << "samples lie back to back";
        const uint32_t end = s.start + s.size - 1;
        const uint8_t repeated = s.pingpong ? data[end - 1] : data[s.loopStart];
        EXPECT_EQ(data[end], repeated) << "instrument " << i + 1 << ": the extra byte at the end";
        bool sounds = false;
        for (uint32_t k = s.start; k < end; ++k) sounds |= data[k] != 0;
        EXPECT_TRUE(sounds) << "instrument " << i + 1 << " is silent";
        next = end + 1;
    }
    EXPECT_EQ(next, 12588u);
    for (uint32_t k = 12588; k < 12592; ++k) EXPECT_EQ(data[k], 0) << "padding byte " << k;
}

}  // namespace
