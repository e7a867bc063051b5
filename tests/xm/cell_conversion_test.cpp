// Cells and patterns: the packed events that XM cells become, and the pattern rules.
#include <gtest/gtest.h>

#include "player/module_image.h"
#include "songimage/image_writer.h"
#include "tests/xm/xm_test_support.h"

namespace kvt::test {
namespace {

// The packed bytes of one row of a converted pattern.
std::vector<uint8_t> row_bytes(const Song& song, uint32_t pattern, uint32_t row) {
    // pack_pattern takes a whole pattern, so the row is packed alone. What follows the first 4
    // bytes is then just this row's events and the 0 that ends it.
    SongPattern one;
    one.rows = {song.patterns[pattern].rows[row]};
    std::vector<uint8_t> bytes = pack_pattern(one);
    return {bytes.begin() + 4, bytes.end()};
}

// The cell lists note, instrument, volume, effect and parameter. The first expected byte is the
// channel plus a bit for each group that follows: 0x20 note and instrument, 0x40 volume, 0x80
// effect and parameter. So 0xE1 is channel 1 with all three, and a lone 0 is a row without events.
struct CellCase {
    const char* what;
    XmCell cell;
    std::vector<uint8_t> expected;  // channel 1's bytes and the row's end
};

class CellConversion : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellConversion, GivesTheImageEvent) {
    const CellCase& c = GetParam();
    XmSpec spec;
    spec.patterns = {pattern_with(16, spec.channels, {{0, 1, c.cell}, {1, 0, XmCell{49, 1}}})};
    const Converted out = convert(spec);
    EXPECT_EQ(row_bytes(out.song, 0, 0), c.expected) << c.what;
}

// An Exy command that is kept becomes effect 0x24 + x with parameter y: E61 gives 0x24 + 6 = 0x2A
// and 1, ED3 gives 0x31 and 3. EC0 differs, as it turns into C00. K25 is tick 37, and 37 - 32
// leaves 5. Volume C4 becomes effect 8 with 4 * 16 = 0x40, but only while the effect column is
// free; beside A01 it stays a volume byte.
INSTANTIATE_TEST_SUITE_P(
    Cells, CellConversion,
    ::testing::Values(
        CellCase{"note and instrument", {49, 1}, {0x21, 49, 1, 0}},
        CellCase{"instrument alone comes with note 0", {0, 2}, {0x21, 0, 2, 0}},
        CellCase{"volume byte", {0, 0, 0x40}, {0x41, 0x40, 0}},
        CellCase{"volume 0x55 means 64 in both", {0, 0, 0x55}, {0x41, 0x55, 0}},
        CellCase{"volume bytes below 0x10 do nothing", {0, 0, 0x05}, {0}},
        CellCase{"every field", {49, 1, 0x30, 0x0A, 0x0F}, {0xE1, 49, 1, 0x30, 0x0A, 0x0F, 0}},
        CellCase{"E61 is stored as 0x2A", {0, 0, 0, 0x0E, 0x61}, {0x81, 0x2A, 0x01, 0}},
        CellCase{"ED3", {0, 0, 0, 0x0E, 0xD3}, {0x81, 0x31, 0x03, 0}},
        CellCase{"E00", {0, 0, 0, 0x0E, 0x00}, {0x81, 0x24, 0x00, 0}},
        CellCase{"arpeggio 037", {0, 0, 0, 0, 0x37}, {0x81, 0x00, 0x37, 0}},
        CellCase{"effect 0 with 0 is none", {0, 0, 0, 0, 0}, {0}},
        CellCase{"effect numbers above 35 are dropped", {0, 0, 0, 36, 0x11}, {0}},
        CellCase{"key-off note", {97}, {0x21, 97, 0, 0}},
        CellCase{"notes above 97 are none", {120, 1}, {0x21, 0, 1, 0}},
        CellCase{"instruments above 128 are none", {49, 200}, {0x21, 49, 0, 0}},
        CellCase{"K00 becomes the key-off note", {49, 1, 0, 20, 0}, {0x21, 97, 1, 0}},
        CellCase{"K25 keeps its tick below 32", {0, 0, 0, 20, 0x25}, {0x81, 0x14, 0x05, 0}},
        CellCase{"EC0 becomes C00", {0, 0, 0, 0x0E, 0xC0}, {0x81, 0x0C, 0x00, 0}},
        CellCase{"D70 breaks to row 0", {0, 0, 0, 0x0D, 0x70}, {0x81, 0x0D, 0x00, 0}},
        CellCase{"E84 is dropped", {0, 0, 0, 0x0E, 0x84}, {0}},
        CellCase{"E53 is dropped", {0, 0, 0, 0x0E, 0x53}, {0}},
        CellCase{"volume Cx moves to effect 8 at 16 x", {0, 0, 0xC4}, {0x81, 0x08, 0x40, 0}},
        CellCase{"volume Cx beside an effect stays",
                 {0, 0, 0xC4, 0x0A, 0x01},
                 {0xC1, 0xC4, 0x0A, 0x01, 0}},
        CellCase{"X1x", {0, 0, 0, 33, 0x15}, {0x81, 0x21, 0x15, 0}},
        CellCase{"X3x does nothing in the tracker", {0, 0, 0, 33, 0x35}, {0}},
        CellCase{"letter I does nothing in the tracker", {0, 0, 0, 18, 0x12}, {0}},
        CellCase{"Fxx", {0, 0, 0, 15, 0x7D}, {0x81, 0x0F, 0x7D, 0}},
        CellCase{"volume-column slide and effect",
                 {0, 0, 0x62, 0x04, 0x48},
                 {0xC1, 0x62, 0x04, 0x48, 0}}));

// A first byte of 0 ends the row, so on channel 0 only the field bits tell an event from the end.
// The volume bit makes it 0x40 here, and channel 2's event can follow.
TEST(PatternConversion, ChannelZeroWithOnlyAVolumeByteKeepsTheRowGoing) {
    XmSpec spec;
    spec.patterns = {pattern_with(4, 4, {{0, 0, XmCell{0, 0, 0x20}}, {0, 2, XmCell{49, 1}}})};
    EXPECT_EQ(row_bytes(convert(spec).song, 0, 0),
              (std::vector<uint8_t>{0x40, 0x20, 0x22, 49, 1, 0}));
}

TEST(PatternConversion, EachLoneFieldOnEachChannelIsFoundAmongEmptyCells) {
    // One field of one cell set in a row of 32, at every byte place of the row: the search for
    // the next event must stop at each, whichever word of the row it falls in.
    const XmCell fields[] = {{49}, {0, 1}, {0, 0, 0x20}, {0, 0, 0, 0x0A}, {0, 0, 0, 0, 0x02}};
    // An unpacked cell is 5 bytes, and each of the five cells above fills a different one, so the
    // loops cover all 32 * 5 = 160 places. The cell in row 1 shows that the search also reaches
    // the last cell of the next row.
    for (uint8_t channel = 0; channel < 32; ++channel) {
        for (const XmCell& cell : fields) {
            XmSpec spec;
            spec.channels = 32;
            spec.patterns = {pattern_with(2, 32, {{0, channel, cell}, {1, 31, XmCell{50, 1}}})};
            const Song song = convert(spec).song;
            ASSERT_EQ(song.patterns[0].rows[0].size(), 1u) << int{channel};
            EXPECT_EQ(song.patterns[0].rows[0][0].channel, channel);
            ASSERT_EQ(song.patterns[0].rows[1].size(), 1u) << int{channel};
            EXPECT_EQ(song.patterns[0].rows[1][0].channel, 31);
        }
    }
}

// A first byte below 0x80 is itself the note, and four raw bytes follow. With 0x80 set, the low
// bits say which fields come: 0x98 has 0x08 and 0x10, so only effect 0x0E and parameter 0x61 are
// stored.
TEST(PatternConversion, UnpackedCellsAndPackedFlagsReadAlike) {
    XmSpec spec;
    spec.channels = 2;
    // Row 0: an unpacked 5-byte cell, then an empty packed cell; row 1: effect only.
    spec.patterns = {
        XmPatternSpec{2, 9, {49, 1, 0x40, 0x0A, 0x02, 0x80, 0x98, 0x0E, 0x61, 0x80}, {}}};
    const Converted out = convert(spec);
    EXPECT_EQ(row_bytes(out.song, 0, 0), (std::vector<uint8_t>{0xE0, 49, 1, 0x40, 0x0A, 0x02, 0}));
    EXPECT_EQ(row_bytes(out.song, 0, 1), (std::vector<uint8_t>{0x80, 0x2A, 0x01, 0}));
}

TEST(PatternConversion, RowCountsFollowTheTracker) {
    struct Case {
        const char* what;
        XmPatternSpec pattern;
        size_t rows;
        // Null leaves the warnings of that case unchecked.
        const char* warning;
    };
    XmPatternSpec long_one = pattern_with(300, 4, {{0, 0, XmCell{49, 1}}});
    XmPatternSpec empty32 = pattern_with(32, 4, {});
    // The header still says 32 rows, and the warning quotes that number.
    empty32.cells.clear();  // packed size 0
    XmPatternSpec rows0 = pattern_with(1, 4, {{0, 0, XmCell{49, 1}}});
    rows0.rows = 0;
    XmPatternSpec header12 = pattern_with(8, 4, {{0, 0, XmCell{49, 1}}});
    // The cells now start 3 bytes later than after the 9-byte headers of the hand-packed patterns
    // in this file.
    header12.headerLength = 12;
    const Case cases[] = {
        {"300 rows are cut to 256", long_one, 256,
         "pattern 0 (300 rows): patterns of more than 256 rows cut to 256"},
        {"an empty pattern has 64 rows", empty32, 64,
         "pattern 0 (stored with 32): empty patterns played as 64 rows"},
        {"0 rows means 64", rows0, 64, nullptr},
        {"a 12-byte pattern header", header12, 8, nullptr},
    };
    for (const Case& c : cases) {
        XmSpec spec;
        spec.patterns = {c.pattern};
        const Converted out = convert(spec);
        EXPECT_EQ(out.song.patterns[0].rows.size(), c.rows) << c.what;
        if (c.warning) {
            EXPECT_TRUE(has_warning(out.warnings, c.warning)) << c.what;
        }
        // Compares the text, since what is a plain pointer. Reading row 0 back shows that the
        // cells are taken from where the longer header ends.
        if (c.what == std::string("a 12-byte pattern header")) {
            EXPECT_EQ(row_bytes(out.song, 0, 0), (std::vector<uint8_t>{0x20, 49, 1, 0}));
        }
    }
}

// 0x83 announces a note (0x01) and an instrument (0x02), and the data stops after them. The row
// count comes from the header, so rows 1 to 3 still exist, without events.
TEST(PatternConversion, TruncatedPackedDataLeavesTheRestEmpty) {
    XmSpec spec;
    spec.channels = 1;
    spec.patterns = {XmPatternSpec{4, 9, {0x83, 49, 1}, {}}};  // one cell of four
    const Converted out = convert(spec);
    ASSERT_EQ(out.song.patterns[0].rows.size(), 4u);
    EXPECT_EQ(row_bytes(out.song, 0, 0), (std::vector<uint8_t>{0x20, 49, 1, 0}));
    EXPECT_EQ(row_bytes(out.song, 0, 3), (std::vector<uint8_t>{0}));
}

// Orders name patterns by index, so order 9 needs 9 + 1 = 10 patterns.
TEST(PatternConversion, OrdersNamingMissingPatternsGetEmptyOnes) {
    XmSpec spec;
    spec.orders = {0, 9};
    const Converted out = convert(spec);
    ASSERT_EQ(out.song.patterns.size(), 10u);
    EXPECT_EQ(out.song.patterns[9].rows.size(), 64u);
    EXPECT_EQ(out.song.orders, (std::vector<uint8_t>{0, 9}));
}

// The target row is measured against the pattern that plays next, not the one holding the command:
// D12 survives in an 8-row pattern because 16 rows follow. The two digits are read as decimal, so
// 0x32 is row 32.
TEST(PatternConversion, BreakPastTheNextPatternsEndGoesToRowZero) {
    XmSpec spec;
    spec.orders = {0, 1};
    spec.patterns = {
        pattern_with(8, 4,
                     {{2, 0, XmCell{0, 0, 0, 0x0D, 0x32}}, {3, 0, XmCell{0, 0, 0, 0x0D, 0x12}}}),
        pattern_with(16, 4, {{0, 0, XmCell{49, 1}}})};
    // Pattern 1 is followed by pattern 0 again (restart 0): 8 rows.
    spec.patterns[1].cells[4 * 5] = XmCell{0, 0, 0, 0x0D, 0x10};
    const Converted out = convert(spec);
    EXPECT_EQ(row_bytes(out.song, 0, 2),
              (std::vector<uint8_t>{0x80, 0x0D, 0x00, 0}));  // D32: 32 >= 16
    EXPECT_EQ(row_bytes(out.song, 0, 3),
              (std::vector<uint8_t>{0x80, 0x0D, 0x12, 0}));  // D12 is fine
    EXPECT_EQ(row_bytes(out.song, 1, 5),
              (std::vector<uint8_t>{0x80, 0x0D, 0x00, 0}));  // D10: 10 >= 8
    EXPECT_TRUE(has_warning(out.warnings, "pattern 0, row 2 (row 32 of 16): breaks past the next"));
}

// E51 and E52 differ only in parameter and count as one kind; E84 has its own reason and its own
// line.
TEST(PatternConversion, DroppedCommandsAreCountedInOneWarningPerKind) {
    XmSpec spec;
    spec.patterns = {pattern_with(4, 4,
                                  {{0, 0, XmCell{0, 0, 0, 0x0E, 0x51}},
                                   {1, 0, XmCell{0, 0, 0, 0x0E, 0x52}},
                                   {2, 0, XmCell{0, 0, 0, 0x0E, 0x84}}})};
    const Converted out = convert(spec);
    EXPECT_TRUE(
        has_warning(out.warnings, "E5x (set finetune) dropped: not representable: 2 times"));
    EXPECT_TRUE(has_warning(out.warnings, "E8x dropped (the tracker ignores it)"));
}

}  // namespace
}  // namespace kvt::test
