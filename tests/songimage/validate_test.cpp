// The validator: a good image passes, and each broken rule is named with its place.
#include "songimage/validate.h"

#include <gtest/gtest.h>

#include <functional>

#include "player/module_image.h"
#include "songimage/image_reader.h"
#include "songimage/image_writer.h"

namespace kvt {
namespace {

// Two channels, two patterns, one instrument with an 8-bit and a 16-bit sample.
Song good_song() {
    Song song;
    song.channelCount = 2;
    song.flags = kFlagLinearFrequencies;
    song.minPeriod = -18428;
    song.maxPeriod = 32767;
    song.orders = {0, 1, 0};
    song.restartPosition = 1;
    SongPattern p0;
    p0.rows.resize(4);
    // Both channels have an event in row 0. The first packs into four bytes (flags, note,
    // instrument, volume), which the case that rewrites channel 1's flag byte counts on.
    p0.rows[0] = {SongEvent{0, 49, 1, 0x40, std::nullopt, 0},
                  SongEvent{1, std::nullopt, 0, std::nullopt, 0x0A, 0x0F}};
    // 97 is the highest note number the validator accepts.
    p0.rows[2] = {SongEvent{1, 97, 0, std::nullopt, std::nullopt, 0}};
    SongPattern p1;
    p1.rows.resize(2);
    song.patterns = {p0, p1};
    SongInstrument ins;
    // Three points make 2 the last point's index, so a sustain point of 3 is the first wrong one.
    ins.volumeEnvelope = {{{6, 64}, {1, 64}, {0, 0}}, 255, 0, 255};
    // The first sample spans bytes 0 to 20 of the 8-bit data and loops from 4. The second lies in
    // the 16-bit data, its first value at byte 32 and its last at byte 62.
    ins.samples = {SongSample{0, 4, 20, kVoiceLoop, 64, 128, 0},
                   SongSample{card_voice_address_16(32), card_voice_address_16(32),
                              card_voice_address_16(62), kVoice16Bit, 64, 128, 0}};
    song.instruments = {ins};
    // 64 bytes: 32 of 8-bit data and 16 values of two bytes each. That is a whole number of
    // 16-byte units, so writing adds no padding.
    song.sampleData.assign(64, 0);
    // Neighbouring bytes differ, so a delta encoding that is not undone shows up when the song is
    // read back.
    for (size_t i = 0; i < 32; ++i) song.sampleData[i] = static_cast<uint8_t>(i * 7);
    song.sample8Count = 32;
    song.sample16Count = 16;
    return song;
}

// The header holds a table of 32-bit offsets from the image's start, one for each pattern number.
// The image must still have its whole header.
uint32_t pattern_at(const std::vector<uint8_t>& image, uint32_t p) {
    return read_le32(&image[header::patternOffsets + 4 * p]);
}
uint32_t instrument_at(const std::vector<uint8_t>& image) {
    return read_le32(&image[header::instrumentOffsets]);
}

TEST(Validator, AcceptsAWrittenImage) {
    EXPECT_EQ(find_image_fault(write_image(good_song())), std::nullopt);
}

// Each case breaks one freshly written image and expects the full message, so the wording and the
// place it names are both fixed here.
TEST(Validator, NamesEachBrokenRule) {
    using Image = std::vector<uint8_t>;
    struct Case {
        std::function<void(Image&)> breakIt;
        std::string reason;
    };
    // The song has no names, so its sample data is the image's last 64 bytes; hence the offsets
    // written as size less 64. Changing the 16-bit count to 15 gives 32 + 30 = 62 bytes, no
    // multiple of 16, while 1000 gives 32 + 2000 = 2032, whole units but too many.
    const Case cases[] = {
        {[](Image& i) { i.resize(100); },
         "image of 100 bytes is shorter than its 1872-byte header"},
        {[](Image& i) { i[3] = '!'; }, "no KVT image (the magic is not \"KVT\" and a zero byte)"},
        {[](Image& i) { write_le32(&i[header::orderCount], 0); },
         "order count 0 is not within 1..256"},
        {[](Image& i) { write_le32(&i[header::restartPosition], 3); },
         "restart position 3 is not below the order count 3"},
        {[](Image& i) { write_le32(&i[header::channelCount], 33); },
         "channel count 33 is not within 1..32"},
        {[](Image& i) { write_le32(&i[header::instrumentCount], 129); },
         "instrument count 129 is above 128"},
        {[](Image& i) { i[header::initialSpeed] = 0; },
         "initial speed is 0 (at least 1 tick per row)"},
        {[](Image& i) { i[header::initialTempo] = 0; }, "initial tempo is 0 (at least 1)"},
        {[](Image& i) { i[header::flags] = 0x09; }, "flags 0x09 set bits other than 0..2"},
        {[](Image& i) { write_le32(&i[header::minPeriod], 40000); },
         "lowest pitch value 40000 is above the highest 32767"},
        {[](Image& i) { i[header::orderList + 2] = 7; },
         "order 2 names pattern 7, which does not exist"},
        {[](Image& i) { write_le32(&i[header::sample16Count], 15); },
         "sample data of 62 bytes is not a whole number of 16-byte units"},
        {[](Image& i) { write_le32(&i[header::sample16Count], 1000); },
         "sample data (2032 bytes at offset " +
             std::to_string(write_image(good_song()).size() - 64) +
             ") runs past the end of the image (" +
             std::to_string(write_image(good_song()).size()) + " bytes)"},
        {[](Image& i) { write_le32(&i[pattern_at(i, 0)], 0); },
         "pattern 0: row count 0 is not within 1..256"},
        {[](Image& i) {
             // An offset equal to the image's size is the first one outside it.
             write_le32(&i[header::patternOffsets + 4], static_cast<uint32_t>(i.size()));
         },
         "pattern 1: offset " + std::to_string(write_image(good_song()).size()) +
             " is outside the image"},
        {[](Image& i) { i[pattern_at(i, 0) + 4] = 0x22; },
         "pattern 0, row 0: event for channel 2 but the song has 2 channels"},
        {[](Image& i) {
             // Skips the four bytes of the row count and the four of channel 0's event, to reach
             // the flag byte of the next event. Its low bits hold the channel: 0x80 keeps the
             // effect flag and turns channel 1 into 0.
             i[pattern_at(i, 0) + 4 + 4] = 0x80;
         },  // channel 1's event becomes channel 0's
         "pattern 0, row 0: event for channel 0 after channel 0 (channels must ascend within a "
         "row)"},
        {[](Image& i) { i[pattern_at(i, 0) + 5] = 98; },
         "pattern 0, row 0, channel 0: note 98 is not within 0..97"},
        {[](Image& i) {
             // Claims 200 rows and then cuts the image ten bytes into the pattern. The cut takes
             // the sample data away as well, and that is the fault reported, so the sample data's
             // extent is checked before the pattern's rows.
             write_le32(&i[pattern_at(i, 1)], 200);
             i.resize(pattern_at(i, 1) + 10);
         },
         "sample data (64 bytes at offset " + std::to_string(write_image(good_song()).size() - 64) +
             ") runs past the end of the image (" +
             std::to_string(pattern_at(write_image(good_song()), 1) + 10) + " bytes)"},
        {[](Image& i) { write_le32(&i[header::instrumentOffsets], 0); },
         "instrument 1: no record (offset 0) below the instrument count"},
        {[](Image& i) { write_le32(&i[instrument_at(i)], 5000); },
         "instrument 1: its 5000 sample records run past the image"},
        {[](Image& i) { i[instrument_at(i) + instrument::autoVibratoType] = 4; },
         "instrument 1: auto-vibrato waveform 4 is not within 0..3"},
        {[](Image& i) { i[instrument_at(i) + instrument::volEnvEnd] = 12; },
         "instrument 1 volume envelope: last point 12 is not within 0..11"},
        {[](Image& i) { i[instrument_at(i) + instrument::volEnvSustain] = 3; },
         "instrument 1 volume envelope: sustain point 3 is after the last point 2"},
        {[](Image& i) { i[instrument_at(i) + instrument::panEnvLoopEnd] = 1; },
         "instrument 1 panning envelope: loop end 1 is after the last point 0"},
        {[](Image& i) {
             // Both numbers are within the last point 2, so only their order is wrong.
             i[instrument_at(i) + instrument::volEnvLoopStart] = 2;
             i[instrument_at(i) + instrument::volEnvLoopEnd] = 1;
         },
         "instrument 1 volume envelope: loop start 2 is after the loop end 1"},
        {[](Image& i) { write_le16(&i[instrument_at(i) + instrument::volEnvPoints + 4], 0); },
         "instrument 1 volume envelope, point 1: length 0 is not within 1..32767"},
        {[](Image& i) { write_le16(&i[instrument_at(i) + instrument::volEnvPoints + 2], 65); },
         "instrument 1 volume envelope, point 0: value 65 is above 64"},
        {[](Image& i) { i[instrument_at(i) + instrument::samples + sample::voiceMode] = 0x09; },
         "instrument 1 sample 0: voice mode 0x09 sets bits other than 0x1C"},
        {[](Image& i) { write_le24(&i[instrument_at(i) + instrument::samples + sample::end], 32); },
         "instrument 1 sample 0: addresses 0..32 lie outside the 8-bit sample data (bytes 0..32)"},
        {[](Image& i) {
             // The sample's end, 20, is included in it, so 21 is the lowest loop start beyond it.
             write_le24(&i[instrument_at(i) + instrument::samples + sample::loopStart], 21);
         },
         "instrument 1 sample 0: loop start 21 is outside the sample (0..20)"},
        {[](Image& i) {
             // The loop start of 4 now lies before the start too, but the start is compared with
             // the end first.
             write_le24(&i[instrument_at(i) + instrument::samples + sample::start], 21);
         },
         "instrument 1 sample 0: start 21 is after the end 20"},
        {[](Image& i) {
             // Sample records are 16 bytes long, so this is the second one. The image addresses
             // 16-bit data in words: the sample starts at word 16, byte 32, and word 32 is byte
             // 64, the first past the data.
             write_le24(&i[instrument_at(i) + instrument::samples + 16 + sample::end], 32);
         },
         "instrument 1 sample 1: addresses 16..32 lie outside the 16-bit sample data (bytes "
         "32..64)"},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so no damage carries over to the next.
        std::vector<uint8_t> image = write_image(good_song());
        c.breakIt(image);
        EXPECT_EQ(find_image_fault(image).value_or("accepted"), c.reason);
    }
}

// The card's size is an argument of the check and not part of the image, so the same image can
// fail for one card and pass for another.
TEST(Validator, ChecksTheCardsMemoryAndItsBanks) {
    Song big = good_song();
    big.sampleData.resize(300000, 0);
    // Everything after the 32 bytes of 8-bit data counts as 16-bit: 149,984 values. The total of
    // 300,000 bytes is a whole number of 16-byte units.
    big.sample16Count = (300000 - 32) / 2;
    const std::vector<uint8_t> image = write_image(big);
    EXPECT_EQ(find_image_fault(image, 256u << 10).value_or("accepted"),
              "sample data of 300000 bytes does not fit the card's 262144 bytes");
    // 512 KiB is 524,288 bytes, so the data fits; both samples still lie in the first bank.
    EXPECT_EQ(find_image_fault(image, 512u << 10), std::nullopt);

    Song straddle = big;
    // The sample starts at byte 32 and now ends 16 bytes past 0x40000, the 256 KiB boundary. That
    // is still inside the 300,000 bytes of data, so crossing the bank is the only fault.
    straddle.instruments[0].samples[1].end = card_voice_address_16(0x40010);
    EXPECT_EQ(find_image_fault(write_image(straddle), 512u << 10).value_or("accepted"),
              "instrument 1 sample 1: 16-bit sample crosses a 256 KiB bank of the card");
}

TEST(ImageReader, ReadsBackWhatTheWriterPacked) {
    for (const uint8_t flags : {uint8_t{0}, uint8_t{kFlagDeltaSamples}}) {
        Song song = good_song();
        song.flags = flags;
        const std::vector<uint8_t> image = write_image(song);
        const Song back = read_image(image);
        // Writing the song that was read must give the same bytes, which covers fields not
        // compared one by one.
        EXPECT_EQ(write_image(back), image);
        EXPECT_EQ(back.sampleData, song.sampleData);  // decoded again when delta-encoded
        ASSERT_EQ(back.patterns.size(), 2u);
        EXPECT_EQ(back.patterns[0].rows[2].at(0).note, 97);
    }
}

TEST(ImageReader, PatternNumbersWithoutAnOffsetComeBackEmpty) {
    std::vector<uint8_t> image = write_image(good_song());
    // Moves pattern 1 to number 5 by copying its offset. This has to come before the next line,
    // which clears the offset being read here.
    write_le32(&image[header::patternOffsets + 4 * 5], pattern_at(image, 1));
    write_le32(&image[header::patternOffsets + 4 * 1], 0);
    // The orders become 0, 5, 0. Left at 1, this entry would name a pattern that no longer exists,
    // and the validator would refuse the image.
    image[header::orderList + 1] = 5;
    ASSERT_EQ(find_image_fault(image), std::nullopt);
    const Song back = read_image(image);
    // The highest pattern in use is 5, so six come back; the numbers between keep their places,
    // which lets the orders stay as they are.
    ASSERT_EQ(back.patterns.size(), 6u);
    EXPECT_TRUE(back.patterns[1].rows.empty());
    EXPECT_EQ(back.patterns[5].rows.size(), 2u);
}

}  // namespace
}  // namespace kvt
