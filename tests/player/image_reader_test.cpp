// image_reader_test.cpp - the module image in the work area: header copy with addresses,
// delta decoding in place, packed events and rows, and the sample an instrument plays.
#include "player/image_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/song_setup.h"
#include "songimage/image_writer.h"
#include "tests/player/song_fixture.h"

namespace kvt::test {
namespace {

// An address is the image's base plus the stored offset. An unused pattern entry has offset 0 and
// so becomes the base address itself, not null; a null check would not find it.
TEST(ImageReader, HeaderCopyTurnsOffsetsIntoAddresses) {
    Song song = basic_song(3, 2, 4);
    song.instruments.push_back(song.instruments[0]);
    song.restartPosition = 1;
    song.channelPanning[2] = 7;
    SongFixture f;
    f.load(song);
    const uint8_t* image = f.image().data();
    const ModuleHeader stored{image};
    const ModuleHeaderCopy& h = kvt::song();
    EXPECT_EQ(h.orderCount, 2u);
    EXPECT_EQ(h.restartPosition, 1u);
    EXPECT_EQ(h.channelCount, 3u);
    EXPECT_EQ(h.instrumentCount, 2u);
    EXPECT_EQ(h.flags, kFlagLinearFrequencies);
    EXPECT_EQ(h.minPeriod, kLinearMin);
    EXPECT_EQ(h.maxPeriod, kLinearMax);
    EXPECT_EQ(h.channelPanning[2], 7);
    EXPECT_EQ(h.orderList[1], 1);
    // Compares 128 entries though the song has two instruments, so the unused tail must be
    // converted too.
    for (uint32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(h.instrumentAddresses[i], image + stored.instrumentOffset(i)) << i;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(h.patternAddresses[i], image + stored.patternOffset(i)) << i;
    }
    EXPECT_NE(h.patternAddresses[1], image);
    EXPECT_EQ(h.patternAddresses[2], image);  // unused entries: offset 0
}

// A stored value is the difference from the one before it: bytes 2, 14, 44 are stored as 2, 12,
// 30, and words 0x0010, 0x010F as 0x0010, 0x00FF. Decoding sums them up again in the same buffer,
// with separate sums for bytes and words.
TEST(ImageReader, DeltaDecodingInPlace) {
    Song song = basic_song();
    song.sampleData = {2, 14, 44, 0xFF, 0x10, 0x00, 0x0F, 0x01};  // 4 bytes, 2 words
    song.sample8Count = 4;
    song.sample16Count = 2;
    song.flags |= kFlagDeltaSamples;
    std::vector<uint8_t> image = write_image(song);
    const uint32_t at = ModuleHeader{image.data()}.sampleDataOffset();
    // As stored: bytes 2, 12, 30, ...; the word run starts its own sum from 0.
    ASSERT_EQ(image[at + 1], 12);
    ASSERT_EQ(image[at + 2], 30);
    ASSERT_EQ(read_le16(&image[at + 4]), 0x0010);

    decode_delta_samples(image.data());
    // Clearing the flag is what keeps a second call from summing the samples twice.
    EXPECT_EQ(image[header::flags] & kFlagDeltaSamples, 0);
    const std::vector<uint8_t> decoded(image.begin() + at, image.begin() + at + 8);
    EXPECT_EQ(decoded, song.sampleData);

    const std::vector<uint8_t> once = image;
    decode_delta_samples(image.data());  // flag clear: a second pass changes nothing
    EXPECT_EQ(image, once);
}

// The top three bits of the first byte say what follows, in this order: 0x20 note and instrument,
// 0x40 volume, 0x80 effect and parameter. The low five bits are the channel. So 0x22 is channel 2
// with two more bytes, and 0xFF has five more, 6 in total.
TEST(ImageReader, EventsTakeTheBytesTheirFlagAnnounces) {
    const struct {
        std::vector<uint8_t> bytes;
        PackedEvent expected;
        size_t length;
    } cases[] = {
        {{0x03}, {0, 0, 0, 0, 0}, 1},                    // channel only: an empty event
        {{0x80, 0x0B, 0x05}, {0, 0, 0, 0x0B, 0x05}, 3},  // effect bytes follow directly
        {{0x41, 0x30}, {0, 0, 0x30, 0, 0}, 2},
        {{0x22, 49, 1}, {49, 1, 0, 0, 0}, 3},
        {{0xFF, 97, 2, 0x65, 0x31, 3}, {97, 2, 0x65, 0x31, 3}, 6},
    };
    for (const auto& c : cases) {
        // Starts with 9 in each field, so a field the event leaves out has to be written as 0, not
        // just left alone.
        PackedEvent e{9, 9, 9, 9, 9};
        const uint8_t* end = read_event(c.bytes.data(), e);
        EXPECT_EQ(static_cast<size_t>(end - c.bytes.data()), c.length);
        EXPECT_EQ(e.note, c.expected.note);
        EXPECT_EQ(e.instrument, c.expected.instrument);
        EXPECT_EQ(e.volume, c.expected.volume);
        EXPECT_EQ(e.effect, c.expected.effect);
        EXPECT_EQ(e.param, c.expected.param);
    }
}

// A zero byte ends a row only where a flag byte is due. Row 1 takes 3 + 2 + 3 event bytes and its
// end mark, so row 2 starts at 1 + 9 = 10 and row 3 at 10 + 7 = 17. Stopping at the first zero
// would end row 1 inside its first event.
TEST(ImageReader, RowSkipCountsZeroBytesAcrossEventBytes) {
    // Row 0: empty. Row 1: events whose data bytes are 0. Row 2: a full event. Row 3: marker.
    const std::vector<uint8_t> rows = {0x00,                                        //
                                       0x20, 0,   0, 0x41, 0, 0x82, 0,    0, 0x00,  //
                                       0xE3, 1,   1, 1,    1, 1,    0x00,           //
                                       0x9F, 0x00};
    const uint8_t* p = rows.data();
    EXPECT_EQ(skip_rows(p, 0), p);
    EXPECT_EQ(skip_rows(p, 1), p + 1);
    EXPECT_EQ(skip_rows(p, 2), p + 10);
    EXPECT_EQ(skip_rows(p, 3), p + 17);
    // 0x9F is the effect flag plus channel 31. Only this first byte of row 3 is needed, as no skip
    // goes past it.
    EXPECT_TRUE(event_for_channel(p + 17, 31));
    EXPECT_FALSE(event_for_channel(p + 17, 30));
    EXPECT_FALSE(event_for_channel(p, 0));  // a zero byte ends the row, whatever the channel
}

// The note's noteSample entry selects the sample. With two samples, 1 is the last index that
// resolves and 2 the first that is refused; a refusal leaves the output record as it was.
TEST(ImageReader, ResolveSampleRefusesIndicesPastSampleCount) {
    Song song = basic_song();
    SongInstrument& ins = song.instruments[0];
    ins.samples.push_back(ins.samples[0]);
    ins.samples[1].start = 0x77;
    ins.noteSample[10] = 1;
    ins.noteSample[11] = 2;
    ins.noteSample[12] = 255;
    SongFixture f;
    f.load(song);
    const InstrumentRecord rec{kvt::song().instrumentAddresses[0]};
    SampleRecord out{nullptr};
    ASSERT_TRUE(resolve_sample(rec, 10, out));
    EXPECT_EQ(out.start(), 0x77u);
    ASSERT_TRUE(resolve_sample(rec, 0, out));
    EXPECT_EQ(out.start(), 0x100u);
    for (uint32_t n : {11u, 12u}) {
        SampleRecord untouched{nullptr};
        EXPECT_FALSE(resolve_sample(rec, n, untouched)) << n;
        EXPECT_EQ(untouched.at, nullptr);
    }
}

}  // namespace
}  // namespace kvt::test
