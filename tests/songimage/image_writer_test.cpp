// image_writer_test.cpp - the packed bytes of patterns and the sample block of written images.
#include "songimage/image_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "player/module_image.h"

namespace kvt {
namespace {

SongEvent event(uint8_t channel) {
    SongEvent e;
    e.channel = channel;
    return e;
}

TEST(ImageWriter, PacksEventsInFieldOrder) {
    SongPattern p;
    SongEvent full = event(3);
    full.note = 49;
    full.instrument = 2;
    full.volume = 0x40;
    full.effect = 0x0C;
    full.param = 0x20;
    SongEvent effectOnly = event(4);
    effectOnly.effect = 0x0F;
    effectOnly.param = 6;
    p.rows = {{full, effectOnly}, {}};
    const std::vector<uint8_t> expected = {2,    0,    0, 0,                 // two rows
                                           0xE3, 49,   2, 0x40, 0x0C, 0x20,  // note, vol, effect
                                           0x84, 0x0F, 6, 0,                 // effect only
                                           0};                               // empty row
    EXPECT_EQ(pack_pattern(p), expected);
}

TEST(ImageWriter, LeavesOutAnEmptyEventOnChannelZero) {
    // Its flag byte would be 0, which ends the row and shifts the rest of the pattern.
    SongPattern p;
    SongEvent note = event(1);
    note.note = 1;
    note.instrument = 1;
    p.rows = {{event(0), note}};
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 0x21, 1, 1, 0};
    EXPECT_EQ(pack_pattern(p), expected);
}

// One empty pattern and three 8-bit sample values, delta encoded in the image.
Song three_sample_song() {
    Song song;
    song.orders = {0};
    song.patterns.resize(1);
    song.patterns[0].rows.resize(1);
    song.flags = kFlagDeltaSamples;
    song.sampleData = {2, 14, 44};
    song.sample8Count = 3;
    return song;
}

TEST(ImageWriter, PadsAndDeltaEncodesTheSampleBlock) {
    const Song song = three_sample_song();
    const std::vector<uint8_t> image = write_image(song);
    const ModuleHeader h{image.data()};
    EXPECT_EQ(h.sample8Count(), 16u);  // padded to one upload unit
    EXPECT_EQ(h.sample16Count(), 0u);
    ASSERT_EQ(image.size(), h.sampleDataOffset() + 16u);
    const uint8_t* block = image.data() + h.sampleDataOffset();
    EXPECT_EQ(block[0], 2);
    EXPECT_EQ(block[1], 12);
    EXPECT_EQ(block[2], 30);
    EXPECT_EQ(block[3], static_cast<uint8_t>(-44));  // back to the zero padding
    for (int i = 4; i < 16; ++i) EXPECT_EQ(block[i], 0) << i;
}

TEST(ImageWriter, ABlockWriterFillsTheBlockBeforePaddingAndDeltaEncoding) {
    Song song = three_sample_song();
    const std::vector<uint8_t> from_data = write_image(song);
    song.sampleData.clear();
    size_t given = 0;
    const ImageBytes written = write_image(song, [&given](uint8_t* block, size_t bytes) {
        given = bytes;
        for (size_t i = 0; i < bytes; ++i) EXPECT_EQ(block[i], 0) << i;
        block[0] = 2;
        block[1] = 14;
        block[2] = 44;
    });
    EXPECT_EQ(given, 3u);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), from_data.begin(), from_data.end()));
}

}  // namespace
}  // namespace kvt
