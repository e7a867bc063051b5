// The names block after the sample data: written only when there are names, read back, left
// alone by everything the player reads, and checked by the validator.
#include "songimage/facts_block.h"

#include <gtest/gtest.h>

#include <functional>

#include "player/module_image.h"
#include "songimage/image_reader.h"
#include "songimage/image_writer.h"
#include "songimage/validate.h"

namespace kvt {
namespace {

// One channel, one pattern, two instruments: the first with one sample, the second with none.
Song named_song() {
    Song song;
    song.minPeriod = 100;
    song.maxPeriod = 127996;
    song.orders = {0};
    SongPattern p;
    p.rows.resize(2);
    song.patterns = {p};
    SongInstrument ins;
    // The sample runs from address 0 to 15 with the end included, which is exactly the 16 bytes of
    // data set below.
    ins.samples = {SongSample{0, 0, 15, 0, 64, 128, 0}};
    song.instruments = {ins, SongInstrument{}};
    // Sixteen bytes are one whole upload unit, so the writer has no padding to add.
    song.sampleData.assign(16, 1);
    song.sample8Count = 16;
    song.facts.title = "a title";
    song.facts.tracker = "FastTracker v2.00";
    // One entry for each instrument, in order: the second has no name but keeps its place. The
    // sample names likewise hold one list per instrument, empty for the second.
    song.facts.instrumentNames = {"lead", ""};
    song.facts.sampleNames = {{"lead sample"}, {}};
    return song;
}

// Writes the same song with and without names and compares the two images, besides reading the
// names back.
TEST(FactsBlock, FollowsTheSampleDataAndReadsBack) {
    const Song song = named_song();
    const std::vector<uint8_t> image = write_image(song);
    EXPECT_EQ(find_image_fault(image), std::nullopt);
    EXPECT_EQ(read_image(image).facts.sampleNames, song.facts.sampleNames);
    const SongFacts back = read_facts(image);
    EXPECT_EQ(back.title, "a title");
    EXPECT_EQ(back.tracker, "FastTracker v2.00");
    EXPECT_EQ(back.instrumentNames, song.facts.instrumentNames);

    // Everything the player follows is the image without names, byte for byte.
    Song unnamed = song;
    unnamed.facts = {};
    const std::vector<uint8_t> plain = write_image(unnamed);
    // Must stop the test on failure: the comparison below reads as many bytes from the named image
    // as the plain one holds.
    ASSERT_LT(plain.size(), image.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), image.begin()));
    EXPECT_EQ(facts_offset(image), plain.size());
    EXPECT_FALSE(has_facts(plain));
    EXPECT_TRUE(read_facts(plain).empty());
}

TEST(FactsBlock, NamesAreCutAndMadePrintable) {
    Song song = named_song();
    // A name's length is stored in one byte, so 300 characters are cut to 255.
    song.facts.title = std::string(300, 'x');
    song.facts.instrumentNames[0] = "tab\there";
    const SongFacts back = read_facts(write_image(song));
    EXPECT_EQ(back.title, std::string(255, 'x'));
    EXPECT_EQ(back.instrumentNames[0], "tab here");
}

// Each case damages a copy of one good image and expects the exact message. The offsets are worked
// out once from the good image and hold for each copy.
TEST(FactsBlock, TheValidatorChecksTheBlock) {
    using Image = std::vector<uint8_t>;
    const Image good = write_image(named_song());
    // The block opens with four bytes, then its 32-bit length at offset 4, then the body at offset
    // 8. The length counts the body only.
    const size_t at = facts_offset(good);
    const size_t body = at + 8;  // title length byte, title, tracker length byte, ...
    // Skips a length byte and the 7 characters of "a title", then a length byte and the 17 of
    // "FastTracker v2.00": the instrument count lies 26 bytes into the body.
    const size_t instruments = body + 1 + 7 + 1 + 17;
    struct Case {
        const char* what;
        std::function<void(Image&)> breakIt;
        std::string reason;
    };
    // For the sample count case, 2 + 4 steps over the instrument count, the length byte of the
    // first name and the four letters of "lead".
    const Case cases[] = {
        {"length past the end", [&](Image& i) { write_le32(&i[at + 4], 5000); },
         "the names block of 5000 bytes runs past the image's end"},
        {"a title running past the block", [&](Image& i) { i[body] = 250; },
         "the names block the title runs past the block's end"},
        {"an unprintable character", [&](Image& i) { i[body + 1] = 7; },
         "the names block the title holds an unprintable character"},
        {"more instruments than the song", [&](Image& i) { i[instruments] = 3; },
         "the names block names 3 instruments, the song has 2"},
        {"more samples than the instrument", [&](Image& i) { i[instruments + 2 + 4] = 2; },
         "the names block names 2 samples of instrument 1, which has 1"},
        {"bytes after the last name",
         [&](Image& i) {
             i.push_back(0);
             // The length has to grow with the image, so that the extra byte belongs to the block
             // and is not just data behind it.
             write_le32(&i[at + 4], read_le32(&i[at + 4]) + 1);
         },
         "the names block holds bytes after the last name"},
        {"cut before the instrument count",
         [&](Image& i) {
             i.resize(instruments);
             // Shortens the stored length to the 26 bytes left; otherwise the block would be
             // reported as running past the image's end.
             write_le32(&i[at + 4], static_cast<uint32_t>(instruments - body));
         },
         "the names block ends before the instrument count"},
    };
    for (const Case& c : cases) {
        Image image = good;
        c.breakIt(image);
        // A missing fault turns into "accepted", so a case the validator lets through fails with a
        // readable text.
        EXPECT_EQ(find_image_fault(image).value_or("accepted"), c.reason) << c.what;
    }
    // Other bytes after the sample data are no block; the player never reads them.
    Image trailing = write_image([] {
        Song s = named_song();
        // Without names the image ends at its sample data, so the bytes added below stand just
        // where a names block would begin.
        s.facts = {};
        return s;
    }());
    // Eight bytes laid out like a block's opening with length zero: only the first four tell them
    // from a real block.
    trailing.insert(trailing.end(), {'J', 'U', 'N', 'K', 0, 0, 0, 0});
    EXPECT_EQ(find_image_fault(trailing), std::nullopt);
}

}  // namespace
}  // namespace kvt
