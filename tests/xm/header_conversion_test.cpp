// The song header, the XM file layouts, and what is refused.
#include <gtest/gtest.h>

#include "player/module_image.h"
#include "tests/xm/xm_test_support.h"

namespace kvt::test {
namespace {

// Builds XM files in memory from XmSpec values, converts them and compares the result with literal
// expectations. Most tests go through convert(), which yields the song together with the image
// bytes and the warnings, while refused input is checked by its message text through refusal() or
// by calling xm::convert_xm on raw bytes. Each test sets up its own specs, so nothing is shared
// and the order of the tests does not matter.
TEST(HeaderConversion, FrequencyModeAndPitchBounds) {
    XmSpec linear;
    linear.flags = 1;
    const Song l = convert(linear).song;
    EXPECT_EQ(l.flags, kFlagLinearFrequencies);
    // The linear lower bound is negative and the Amiga upper bound of 127996 exceeds 16 bits, so
    // the period fields need a signed type wider than 16 bits.
    EXPECT_EQ(l.minPeriod, -18428);
    EXPECT_EQ(l.maxPeriod, 32767);
    XmSpec amiga;
    amiga.flags = 0x1000;  // other bits mean nothing here
    const Song a = convert(amiga).song;
    EXPECT_EQ(a.flags, 0);
    EXPECT_EQ(a.minPeriod, 100);
    EXPECT_EQ(a.maxPeriod, 127996);
}

TEST(HeaderConversion, OrdersRestartSpeedAndTempo) {
    struct Case {
        const char* what;
        std::vector<uint8_t> orders;
        // -1 makes the builder write the true number of orders; a value of 0 or more goes into the
        // header as it is, while the order table still comes from `orders`.
        int32_t songLength;
        uint16_t restart, speed, bpm;
        std::vector<uint8_t> wantOrders;
        uint32_t wantRestart;
        uint8_t wantSpeed, wantTempo;
    };
    // Restart 2 lies within 3 orders and stays, restart 40 of 10 orders becomes 0. Speed is held
    // to 1..31 (0 gives 1, 40 gives 31) and tempo to 32..255 (20 gives 32, 600 gives 255).
    const Case cases[] = {
        {"plain", {0, 0, 0}, -1, 2, 6, 125, {0, 0, 0}, 2, 6, 125},
        {"restart beyond the orders", std::vector<uint8_t>(10, 0), -1, 40, 3, 140,
         std::vector<uint8_t>(10, 0), 0, 3, 140},
        {"song length 0 plays pattern 0", {}, 0, 0, 6, 125, {0}, 0, 6, 125},
        {"end markers are cut", {0, 0, 0xFF, 0xFF}, -1, 0, 6, 125, {0, 0}, 0, 6, 125},
        {"speed 0 and a slow tempo", {0}, -1, 0, 0, 20, {0}, 0, 1, 32},
        {"fast speed and tempo", {0}, -1, 0, 40, 600, {0}, 0, 31, 255},
    };
    for (const Case& c : cases) {
        XmSpec spec;
        spec.orders = c.orders;
        spec.songLengthOverride = c.songLength;
        spec.restart = c.restart;
        spec.speed = c.speed;
        spec.bpm = c.bpm;
        const Song s = convert(spec).song;
        EXPECT_EQ(s.orders, c.wantOrders) << c.what;
        EXPECT_EQ(s.restartPosition, c.wantRestart) << c.what;
        EXPECT_EQ(s.initialSpeed, c.wantSpeed) << c.what;
        EXPECT_EQ(s.initialTempo, c.wantTempo) << c.what;
    }
}

TEST(HeaderConversion, ChannelsAndPanning) {
    XmSpec spec;
    spec.channels = 5;  // odd counts stay as they are
    spec.patterns = {pattern_with(4, 5, {{0, 4, XmCell{49, 1}}})};
    const Converted out = convert(spec);
    EXPECT_EQ(out.song.channelCount, 5u);
    for (uint8_t p : out.song.channelPanning) EXPECT_EQ(p, 128);
    const std::vector<uint8_t>& image = out.image;
    // Checks the raw image, since the unused rest of the order list must be zero there; ASSERT
    // stops at the first stray byte instead of reporting up to 255 of them.
    for (uint32_t i = 1; i < 256; ++i) ASSERT_EQ(image[header::orderList + i], 0) << i;
}

TEST(XmLayout, ShortHeaderOrderTable) {
    XmSpec spec;
    spec.orders = {1, 0, 1};
    // The builder writes headerSize - 20 order bytes, so the table has exactly three entries and
    // pattern 0 follows at once. A reader that assumed 256 entries would take pattern data for
    // orders.
    spec.headerSize = 20 + 3;
    spec.patterns = {pattern_with(4, 4, {{0, 0, XmCell{49, 1}}}),
                     pattern_with(8, 4, {{0, 0, XmCell{50, 1}}})};
    const Song s = convert(spec).song;
    EXPECT_EQ(s.orders, (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(s.patterns[1].rows.size(), 8u);
    EXPECT_EQ(*s.patterns[1].rows[0][0].note, 50);
}

// For versions other than 0x0104 the builder puts the instrument headers first, then the patterns,
// then all sample data; 0x0102 also stores the row count in one byte. None of this may show in the
// image.
TEST(XmLayout, OldVersionGivesTheSameImage) {
    XmSampleSpec smp;
    smp.values = ramp(40, 3, 5);
    XmSpec spec = song_with({instrument_with({smp}), instrument_with({smp})});
    // All five fields are nonzero, so the cell packs to flag 0x9F and five bytes, which covers
    // every branch of the packing.
    spec.patterns.push_back(pattern_with(16, 4, {{3, 2, XmCell{60, 2, 0x30, 0x0A, 0x01}}}));
    spec.orders = {0, 1};
    const Converted current = convert(spec);
    spec.version = 0x0102;
    EXPECT_EQ(convert(spec).image, current.image);
    spec.version = 0x0103;
    EXPECT_EQ(convert(spec).image, current.image);
}

TEST(XmLayout, TrailingChunksAreIgnoredAndMissingInstrumentsWarned) {
    XmSampleSpec smp;
    smp.values = ramp(40);
    XmSpec spec = song_with({instrument_with({smp})});
    spec.trailing = {'t', 'e', 'x', 't', 4, 0, 0, 0, 'a', 'b', 'c', 'd'};
    const Converted with_text = convert(spec);
    EXPECT_EQ(with_text.song.instruments.size(), 1u);
    EXPECT_TRUE(with_text.warnings.empty());

    // Removed so that the file really ends after instrument 1; otherwise the chunk's bytes would
    // stand where the header of instrument 2 is expected.
    spec.trailing.clear();
    spec.instrumentCountOverride = 3;
    const Converted cut = convert(spec);
    EXPECT_EQ(cut.song.instruments.size(), 1u);
    EXPECT_TRUE(has_warning(cut.warnings, "the file ends after 1 of 3 instruments"));
}

TEST(XmLayout, EmptyChannelsBeyondThirtyTwoAreDropped) {
    XmSpec spec;
    spec.channels = 40;
    // Channel index 31 is the last one kept, so the only note sits right at the edge.
    spec.patterns = {pattern_with(4, 40, {{0, 31, XmCell{49, 1}}})};
    const Converted out = convert(spec);
    EXPECT_EQ(out.song.channelCount, 32u);
    EXPECT_TRUE(has_warning(out.warnings, "channels 33..40 hold no events: dropped"));
}

TEST(Refusals, SayWhatAndHowMuch) {
    struct Case {
        const char* what;
        XmSpec spec;
        std::string message;
    };
    XmSpec wide;
    wide.channels = 40;
    // Indices 35 and 39 are both beyond the limit. One holds a note and the other only a volume
    // byte, and both count as used.
    wide.patterns = {pattern_with(4, 40, {{0, 35, XmCell{49, 1}}, {1, 39, XmCell{0, 0, 0x20}}})};
    XmSpec version;
    version.version = 0x0200;
    XmSpec huge_channels;
    huge_channels.channels = 300;
    // Without patterns the refusal can rest on the header's channel count alone, hence a message
    // without a count of used channels.
    huge_channels.patterns.clear();
    const Case cases[] = {
        {"channels", wide,
         "XM has 40 channels, 2 of them used beyond channel 32: not representable (max 32; "
         "--drop-channels keeps the first 32)"},
        {"version", version, "not an XM file (version 0x0200)"},
        {"channel count", huge_channels, "XM has 300 channels: not representable (max 32)"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.spec), c.message) << c.what;

    std::vector<uint8_t> file = build_xm(XmSpec{});
    file[0] = 'X';
    // EXPECT_THROW sees only the type, so the inner handler compares the text and must rethrow for
    // the outer check to pass.
    EXPECT_THROW(
        {
            try {
                xm::convert_xm(file);
            } catch (const xm::Error& e) {
                EXPECT_STREQ(e.what(), "not an XM file (no \"Extended Module:\" signature)");
                throw;
            }
        },
        xm::Error);
    file = build_xm(XmSpec{});
    // 70 bytes end just after the channel count (60 up to the version, 4 of header size, three
    // 16-bit fields), so the signature is intact and the cut itself is what gets refused.
    file.resize(70);
    try {
        xm::convert_xm(file);
        ADD_FAILURE() << "a cut header was accepted";
    } catch (const xm::Error& e) {
        EXPECT_STREQ(e.what(), "truncated: the XM header is cut short");
    }
}

}  // namespace
}  // namespace kvt::test
