// What FastTracker-style players accept is accepted too, and a conversion warns only about
// what changes what is heard, one summary line per kind.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/xm/xm_test_support.h"

namespace kvt::test {
namespace {

// A sample of 32 values with no loop set here. The tests copy it and change only the field they
// are about.
XmSampleSpec plain_sample() {
    XmSampleSpec s;
    s.values = ramp(32);
    return s;
}

// Stops at the first event on the channel in any pattern. Channels count from 0 here, but the
// warnings count from 1, so channel 31 is the 32nd.
bool has_event(const Song& song, uint32_t channel) {
    for (const SongPattern& p : song.patterns) {
        for (const auto& row : p.rows) {
            for (const SongEvent& e : row) {
                if (e.channel == channel) return true;
            }
        }
    }
    return false;
}

// Channel index 31 is the last one kept; the cells at 35 and 39 are the two lost events. The one
// at 39 holds only an effect and still counts.
TEST(Acceptance, ChannelsPastThirtyTwoAreDroppedOnRequest) {
    XmSpec spec;
    spec.channels = 40;
    spec.instruments = {instrument_with({plain_sample()})};
    spec.patterns = {pattern_with(
        4, 40,
        {{0, 31, XmCell{49, 1}}, {1, 35, XmCell{49, 1}}, {2, 39, XmCell{0, 0, 0, 0x0F, 3}}})};
    EXPECT_NE(refusal(spec).find("--drop-channels keeps the first 32"), std::string::npos);
    const Converted out = convert(spec, {.dropChannels = true});
    EXPECT_EQ(out.song.channelCount, 32u);
    EXPECT_TRUE(has_event(out.song, 31));
    EXPECT_EQ(xm::summary_lines(out.warnings),
              std::vector<std::string>{"channels 33..40 dropped with their 2 events"});
}

TEST(Acceptance, InstrumentsPastOneHundredTwentyEightAreDropped) {
    XmSpec spec;
    // The copies are identical, so only their position decides which are dropped. Cells number
    // instruments from 1, so 130 names the last copy.
    spec.instruments.assign(130, instrument_with({plain_sample()}));
    spec.patterns = {pattern_with(4, 4, {{0, 0, XmCell{49, 1}}, {1, 1, XmCell{49, 130}}})};
    const Converted out = convert(spec);
    EXPECT_EQ(out.song.instruments.size(), 128u);
    const SongEvent& e = out.song.patterns[0].rows[1].at(0);
    EXPECT_EQ(e.note, 49);
    EXPECT_EQ(e.instrument, 0);  // names none, as in the tracker
    EXPECT_TRUE(has_warning(out.warnings, "instruments 129..130 dropped (the tracker ignores"));
}

// noteSample is indexed by note minus 1 and its values count samples from 0, so 16 is the first
// value past the end. In the converted song 255 marks a note without a sample.
TEST(Acceptance, SampleMapEntriesPastFifteenPlayNothing) {
    XmInstrumentSpec ins = instrument_with({plain_sample()});
    ins.noteSample[48] = 20;  // note 49, which the pattern plays
    ins.noteSample[60] = 16;  // note 61, which no pattern plays
    const Converted out = convert(song_with({ins}));
    EXPECT_EQ(out.song.instruments[0].noteSample[48], 255);
    EXPECT_EQ(out.song.instruments[0].noteSample[60], 255);
    EXPECT_EQ(out.song.instruments[0].noteSample[0], 0);
    // One line covers both entries, and its range runs from the lower note to the higher, although
    // only those two were changed.
    EXPECT_EQ(xm::summary_lines(out.warnings),
              std::vector<std::string>{
                  "ins 1 (notes 49..61): notes mapped to a sample past the 16th play nothing"});
}

// Three instruments with a loop past the sample's end, all played; a fourth whose notes
// above 96 - 30 leave the tracker's range, played only where they stay inside it; a fifth
// that no pattern plays, with the same loop.
XmSpec song_with_faults() {
    XmSampleSpec looped = plain_sample();
    // The loop would end at 20 + 20 = 40, but the sample has 32 values.
    looped.loopBits = 1;
    looped.loopStart = 20;
    looped.loopLength = 20;
    XmSampleSpec high = plain_sample();
    // Notes 49 and 50 become 79 and 80, which are in range. The expected warnings put the limit
    // between note 89 (89 + 30 = 119) and note 90 (120).
    high.relativeNote = 30;
    XmSpec spec;
    spec.instruments = {instrument_with({looped}), instrument_with({looped}),
                        instrument_with({looped}), instrument_with({high}),
                        instrument_with({looped})};
    // Row 4 names no instrument, so its note 50 goes on with instrument 4 from the row above.
    spec.patterns = {pattern_with(8, 4,
                                  {{0, 0, XmCell{49, 1}},
                                   {1, 1, XmCell{49, 2}},
                                   {2, 2, XmCell{49, 3}},
                                   {3, 3, XmCell{49, 4}},
                                   {4, 3, XmCell{50, 0}}})};
    return spec;
}

TEST(QuietWarnings, OneLinePerKindOfWhatIsHeard) {
    Converted out = convert(song_with_faults());
    // Comparing the exact list shows what stays out: the loop of instrument 5 and the out-of-range
    // notes of instrument 4, since no pattern plays either.
    EXPECT_EQ(xm::summary_lines(out.warnings),
              std::vector<std::string>{
                  "loops past the sample's end dropped (--clamp-loops keeps them): 3 times (-v "
                  "lists them)"});
    // Every occurrence on request, the unheard ones too.
    const std::vector<std::string> every = xm::every_line(out.warnings);
    EXPECT_EQ(std::count_if(every.begin(), every.end(),
                            [](const std::string& l) { return l.find("loops past") != l.npos; }),
              4);
    EXPECT_TRUE(has_warning(every, "ins 4 (notes 90..96, relative note +30): notes beyond"));

    // Once a pattern plays a note out of range, it counts as heard, with how often.
    XmSpec played = song_with_faults();
    // Cells lie row by row, so with 4 channels row 5, channel 3 is at 5 * 4 + 3 = 23. Notes 95, 96
    // and 96 all reach 90, which gives the 3 times below; the last two name no instrument and
    // count for instrument 4.
    played.patterns[0].cells[5 * 4 + 3] = XmCell{95, 4};
    played.patterns[0].cells[6 * 4 + 3] = XmCell{96, 0};
    played.patterns[0].cells[7 * 4 + 3] = XmCell{96, 0};
    out = convert(played);
    EXPECT_TRUE(has_warning(xm::summary_lines(out.warnings),
                            "ins 4 (notes 90..96, relative note +30): notes beyond the tracker's "
                            "range with the sample's relative note play nothing: 3 times"));
}

// Pattern 1 is stored but not in the orders, so its E52 and E53 show up only in the full list. The
// E51 in pattern 0 occurs once and gets no count.
TEST(QuietWarnings, CommandsInPatternsThatNoOrderPlaysAreNotHeard) {
    XmSpec spec;
    spec.orders = {0};
    spec.patterns = {
        pattern_with(4, 4, {{0, 0, XmCell{0, 0, 0, 0x0E, 0x51}}}),
        pattern_with(4, 4,
                     {{0, 0, XmCell{0, 0, 0, 0x0E, 0x52}}, {1, 0, XmCell{0, 0, 0, 0x0E, 0x53}}})};
    const Converted out = convert(spec);
    EXPECT_EQ(xm::summary_lines(out.warnings),
              std::vector<std::string>{"E5x (set finetune) dropped: not representable"});
    EXPECT_TRUE(has_warning(xm::every_line(out.warnings),
                            "in patterns no order plays: E5x (set finetune) dropped: not "
                            "representable: 2 times"));
}

// Entries with equal text fold into one line, in order of first appearance, and their counts add
// up: 4 + 2 = 6 from 2 places. The places are left out where they equal the count, as with stereo.
// A lone entry gets no hint to -v.
TEST(QuietWarnings, SummaryFoldsCountsAndPlaces) {
    const xm::Warnings warnings = {
        {"E5x dropped", "", true, 4},  {"stereo mixed to mono", "ins 1 smp 0"},
        {"E5x dropped", "", true, 2},  {"stereo mixed to mono", "ins 2 smp 0"},
        {"unheard", "ins 9", false},   {"one of its kind", "pattern 3"},
        {"counted once", "", true, 5},
    };
    EXPECT_EQ(xm::summary_lines(warnings),
              (std::vector<std::string>{"E5x dropped: 6 times in 2 places (-v lists them)",
                                        "stereo mixed to mono: 2 times (-v lists them)",
                                        "pattern 3: one of its kind", "counted once: 5 times"}));
    EXPECT_EQ(xm::every_line(warnings).size(), warnings.size());
    // The full list keeps the input order, so the unheard entry, fifth in, is at index 4.
    EXPECT_EQ(xm::every_line(warnings)[4], "ins 9: unheard");
}

}  // namespace
}  // namespace kvt::test
