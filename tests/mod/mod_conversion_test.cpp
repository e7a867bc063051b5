// MOD files to images: header kinds, notes and finetune, loops, effects, patterns, names.
#include <gtest/gtest.h>

#include <optional>

#include "mod/convert.h"
#include "mod/mod_reader.h"
#include "player/module_image.h"
#include "songimage/image_reader.h"
#include "songimage/validate.h"
#include "tests/mod/mod_builder.h"

namespace kvt::test {
namespace {

// The song as read back from the finished image, so the tests see what was stored there and not
// the converter's own state.
struct Converted {
    Song song;
    xm::Warnings warnings;
};

// Runs a spec through the builder, the converter and the image reader. Every image made here is
// also checked for faults, so each test that uses this helper covers validity too. An xm::Error
// from the converter is not caught and fails the calling test.
Converted convert(const ModSpec& spec) {
    const xm::Conversion c = mod::convert_mod(build_mod(spec));
    EXPECT_EQ(find_image_fault(c.image), std::nullopt);
    return {read_image(c.image), c.warnings};
}

// Looks for a part of a line, so that a test need not repeat the whole wording.
bool has_warning(const xm::Warnings& warnings, const std::string& part) {
    for (const std::string& w : xm::every_line(warnings)) {
        if (w.find(part) != std::string::npos) return true;
    }
    return false;
}

// Rises by one from -50 and wraps at eight bits. Neighbouring bytes differ and the first is not
// zero, so data read from a wrong offset, or from the zero cells of a pattern, shows up in the
// first value.
std::vector<int8_t> ramp(size_t n) {
    std::vector<int8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int8_t>(i - 50);
    return v;
}

// Leaves volume 64, finetune 0 and no loop from the defaults; a test changes only what it is
// about. `bytes` should be even, because the header stores words.
ModSampleSpec sample(size_t bytes) {
    ModSampleSpec s;
    s.name = "a sample";
    s.data = ramp(bytes);
    return s;
}

// The event of `channel` in row `row` of pattern `pattern`, if it has one.
std::optional<SongEvent> event_at(const Song& song, uint32_t pattern, uint32_t row,
                                  uint32_t channel) {
    for (const SongEvent& e : song.patterns.at(pattern).rows.at(row)) {
        if (e.channel == channel) return e;
    }
    return std::nullopt;
}

TEST(ModHeader, EverySignatureGivesItsChannelsAndTheDefaults) {
    const std::pair<const char*, uint32_t> kinds[] = {
        {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"FLT8", 8}, {"4CHN", 4},  {"6CHN", 6}, {"8CHN", 8},
        {"CD81", 8}, {"OKTA", 8}, {"OCTA", 8}, {"2CHN", 2}, {"10CH", 10}, {"32CH", 32}};
    for (const auto& [id, channels] : kinds) {
        ModSpec spec;
        spec.signature = id;
        spec.channels = channels;
        // The default pattern is sized for four channels, so it has to be rebuilt for each channel
        // count.
        spec.patterns = {std::vector<ModCell>(64 * channels)};
        ASSERT_TRUE(mod::looks_like_mod(build_mod(spec))) << id;
        const Converted out = convert(spec);
        EXPECT_EQ(out.song.channelCount, channels) << id;
        EXPECT_EQ(out.song.flags, kFlagIgnoreSamplePanning) << id << ": periods, channel panning";
        EXPECT_EQ(out.song.initialSpeed, 6) << id;
        EXPECT_EQ(out.song.initialTempo, 125) << id;
        EXPECT_EQ(out.song.instruments.size(), 31u) << id;
        // Panning repeats left, right, right, left over every four channels: channel 5 takes entry
        // 1, which is 192.
        const uint8_t lrrl[4] = {64, 192, 192, 64};
        for (uint32_t c = 0; c < channels; ++c)
            EXPECT_EQ(out.song.channelPanning[c], lrrl[c % 4]) << id << " channel " << c;
    }
    ModSpec unknown;
    unknown.signature = "XYZW";
    EXPECT_FALSE(mod::looks_like_mod(build_mod(unknown)));
    // 32CH is accepted above, so this is the first number past the limit.
    unknown.signature = "33CH";
    EXPECT_FALSE(mod::looks_like_mod(build_mod(unknown)));
}

TEST(ModHeader, SoundtrackerFilesHaveFifteenSamplesAndNoSignature) {
    ModSpec spec;
    spec.signature = "";
    spec.samples = {sample(10), sample(20)};
    spec.patterns = {mod_pattern(4, {{0, 0, ModCell{2, 428}}})};
    ASSERT_TRUE(mod::looks_like_mod(build_mod(spec)));
    const Converted out = convert(spec);
    EXPECT_EQ(out.song.instruments.size(), 15u);
    // The second sample's data starts right after the first one's, after pattern 0 at 600.
    const SongSample& s = out.song.instruments.at(1).samples.at(0);
    // The data starts at 600 + 1024 + 10 = 1634. The first sample's ramp ends at -41 just before
    // it, so only the right start gives -50.
    EXPECT_EQ(static_cast<int8_t>(out.song.sampleData[s.start]), -50);
    EXPECT_EQ(s.end - s.start, 20u);

    // Without a signature, a header that makes no sense is no song.
    std::vector<uint8_t> junk = build_mod(spec);
    // Offset 470 is the 20-byte title plus 15 headers of 30 bytes each.
    junk[470] = 0;  // song length 0
    EXPECT_FALSE(mod::looks_like_mod(junk));
}

TEST(ModHeader, TitleTrackerAndSampleNamesAreKept) {
    ModSpec spec;
    spec.title = "tracked title";
    spec.samples = {sample(10), sample(10)};
    spec.samples[1].name = "second one";
    spec.patterns = {mod_pattern(4, {{0, 0, ModCell{1, 428}}, {0, 1, ModCell{2, 428}}})};
    const Converted out = convert(spec);
    EXPECT_EQ(out.song.facts.title, "tracked title");
    EXPECT_EQ(out.song.facts.tracker, "ProTracker (M.K.)");
    ASSERT_EQ(out.song.facts.instrumentNames.size(), 31u);
    EXPECT_EQ(out.song.facts.instrumentNames[1], "second one");
    EXPECT_EQ(out.song.facts.sampleNames[1], std::vector<std::string>{"second one"});
}

TEST(ModPatterns, Flt8StoresEachPatternAsTwoHalves) {
    ModSpec spec;
    spec.signature = "FLT8";
    spec.channels = 8;
    spec.samples = {sample(10)};
    spec.length = 2;
    spec.orders = {0, 2};  // stored as the number of the first half
    spec.patterns = {mod_pattern(8, {{3, 1, ModCell{1, 428}}, {5, 6, ModCell{1, 214}}}),
                     mod_pattern(8, {{0, 7, ModCell{1, 856}}})};
    const Converted out = convert(spec);
    // Orders 0 and 2 count stored halves, so they are divided by two to give the joined patterns 0
    // and 1.
    EXPECT_EQ(out.song.orders, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(event_at(out.song, 0, 3, 1).value().note, 49);
    // Channel 6 lies in the second stored half. Finding its note in the same row as it was given
    // shows that the halves are joined side by side and not one after the other.
    EXPECT_EQ(event_at(out.song, 0, 5, 6).value().note, 61);
    EXPECT_EQ(event_at(out.song, 1, 0, 7).value().note, 37);
}

TEST(ModPatterns, PatternCountComesFromAllOrderEntries) {
    ModSpec spec;
    spec.samples = {sample(16)};
    spec.length = 1;
    spec.orders = {0, 0, 0, 2};  // pattern 2 is stored although no played order names it
    spec.patterns = {std::vector<ModCell>(256), std::vector<ModCell>(256),
                     mod_pattern(4, {{0, 0, ModCell{1, 428}}})};
    const Converted out = convert(spec);
    // The entries past the song length count only towards the number of stored patterns; they are
    // not added to the played orders.
    EXPECT_EQ(out.song.orders, std::vector<uint8_t>{0});
    ASSERT_EQ(out.song.instruments[0].samples.size(), 1u);
    // The data is found after all three patterns: it starts with the ramp's first value.
    const SongSample& s = out.song.instruments[0].samples[0];
    // Three patterns put the data at 1084 + 3 * 1024 = 4156. Counting only the played order would
    // look at 2108, among the zero cells of pattern 1.
    EXPECT_EQ(static_cast<int8_t>(out.song.sampleData[s.start]), -50);
    EXPECT_EQ(static_cast<int8_t>(out.song.sampleData[s.start + 15]), -35);
}

TEST(ModPatterns, TruncatedFilesAreRefusedNamingWhatIsMissing) {
    ModSpec spec;
    spec.length = 2;
    spec.orders = {0, 1};
    spec.patterns = {std::vector<ModCell>(256), std::vector<ModCell>(256)};
    std::vector<uint8_t> file = build_mod(spec);
    // Keeps the header, the whole of pattern 0 and 100 bytes of the next one. The message counts
    // patterns from 0, hence "pattern 1 of 2".
    file.resize(1084 + 1024 + 100);
    try {
        mod::convert_mod(file);
        // Reached only if the conversion did not throw; another exception type would not be caught
        // below and fails the test as well.
        FAIL() << "a file cut inside its patterns converted";
    } catch (const xm::Error& e) {
        EXPECT_NE(std::string(e.what()).find("truncated: the file ends inside pattern 1 of 2"),
                  std::string::npos)
            << e.what();
    }

    spec.samples = {sample(100)};
    file = build_mod(spec);
    // With the patterns complete, missing sample data is no longer an error: 100 - 40 = 60 bytes
    // are kept and a warning tells of the loss.
    file.resize(file.size() - 40);
    const xm::Conversion cut = mod::convert_mod(file);
    EXPECT_TRUE(has_warning(
        cut.warnings, "sample 1 (60 of 100 bytes): samples cut short by the end of the file"));
}

TEST(ModNotes, PeriodsBecomeNotesAndFinetuneEighthsOfASemitone) {
    struct Case {
        uint16_t period;
        std::optional<uint8_t> note;
    };
    // Halving the period raises the note by 12: 856, 428 and 214 give 37, 49 and 61. A period
    // between two notes takes the nearest, as 430 does with 49. Notes 25 to 84 make up the five
    // octaves; 3424 and 28 lie outside and are held at the ends. Period 0 is no note.
    const Case cases[] = {{856, 37}, {428, 49}, {214, 61},  {113, 72}, {430, 49},        {1712, 25},
                          {107, 73}, {57, 84},  {3424, 25}, {28, 84},  {0, std::nullopt}};
    ModSpec spec;
    spec.samples = {sample(10)};
    std::vector<std::tuple<uint32_t, uint32_t, ModCell>> cells;
    for (uint32_t i = 0; i < std::size(cases); ++i)
        cells.push_back({i, 0, ModCell{1, cases[i].period}});
    spec.patterns = {mod_pattern(4, cells)};
    const Converted out = convert(spec);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        // The sample number in each cell keeps the event present even without a note. Comparing
        // through value_or(0) lets a missing note match the nullopt of the last case.
        EXPECT_EQ(event_at(out.song, 0, i, 0).value().note.value_or(0), cases[i].note.value_or(0))
            << "period " << cases[i].period;
    }
    EXPECT_TRUE(has_warning(out.warnings, "beyond the five octaves"));
    // The two are periods 3424 and 28; 1712 and 57 are the outermost notes and must not be
    // counted.
    EXPECT_TRUE(has_warning(out.warnings, "2 times"));

    // The low four bits are a signed number of eighths of a semitone, and a semitone is 256 units,
    // so each step is 32: 8 means -8 and gives -256, 7 gives 224, and 15 means -1 and gives -32.
    const std::pair<uint8_t, int16_t> finetunes[] = {
        {0x08, -256}, {0x00, 0}, {0x07, 224}, {0x0F, -32}};
    for (const auto& [stored, pitch] : finetunes) {
        ModSpec one;
        one.samples = {sample(10)};
        one.samples[0].finetune = stored;
        one.patterns = {mod_pattern(4, {{0, 0, ModCell{1, 428}}})};
        const Converted converted = convert(one);
        const SongInstrument& ins = converted.song.instruments[0];
        EXPECT_EQ(ins.samples.at(0).relativePitch, pitch) << "finetune byte " << int(stored);
        // The first and last entries of the note map, both of which must lead to the instrument's
        // one sample.
        EXPECT_EQ(ins.noteSample[0], 0);
        EXPECT_EQ(ins.noteSample[95], 0);
    }
}

TEST(ModSamples, LoopsInWordsAndInBytes) {
    struct Case {
        const char* what;
        uint16_t loopStart, loopLength;  // as stored
        uint8_t voiceMode;
        uint32_t loopStartValue, end;
    };
    // All in a sample of 100 bytes.
    const Case cases[] = {
        {"words: 10 + 20", 10, 20, kVoiceLoop, 20, 60},
        {"start in bytes: 80 + 60 runs past, 40 + 60 fits", 40, 30, kVoiceLoop, 40, 100},
        {"length of one word is no loop", 10, 1, 0, 0, 100},
        {"length 0 is no loop", 10, 0, 0, 0, 100},
        {"past the end either way: clamped", 10, 48, kVoiceLoop, 20, 100},
    };
    for (const Case& c : cases) {
        ModSpec spec;
        spec.samples = {sample(100)};
        spec.samples[0].loopStart = c.loopStart;
        spec.samples[0].loopLength = c.loopLength;
        spec.patterns = {mod_pattern(4, {{0, 0, ModCell{1, 428}}})};
        const Converted out = convert(spec);
        const SongSample& s = out.song.instruments[0].samples.at(0);
        EXPECT_EQ(s.voiceMode, c.voiceMode) << c.what;
        EXPECT_EQ(s.end - s.start, c.end) << c.what;
        // Without a loop the start has no expected value in the table, so it is not compared.
        if (c.voiceMode) {
            EXPECT_EQ(s.loopStart - s.start, c.loopStartValue) << c.what;
        }
    }
}

// One row of the effect table. The cell's effect and parameter are as a MOD file has them; the
// stored pair is what the image should hold. storedParam is compared only when an effect is
// stored.
struct EffectCase {
    const char* what;
    uint8_t effect, param;
    std::optional<uint8_t> stored;  // the image's effect number; nothing when dropped
    uint8_t storedParam;
};

TEST(ModEffects, MapToTheTrackerMeaningWithoutXmMemory) {
    // A zero slide is dropped because an XM player would take 0 as "repeat the last value"; for
    // the same reason 5 and 6 with parameter 0 shrink to the plain portamento and vibrato. The E
    // commands kept here are stored as 0x24 plus their number: E1 as 0x25, E6 as 0x2A, EB as 0x2F.
    // The volume limit is hexadecimal, 0x50 being 80 and cut to 64, while the break row is read as
    // decimal digits.
    const EffectCase cases[] = {
        {"arpeggio 000 is nothing", 0x0, 0x00, std::nullopt, 0},
        {"arpeggio 037", 0x0, 0x37, 0x00, 0x37},
        {"100 slides nothing", 0x1, 0x00, std::nullopt, 0},
        {"105", 0x1, 0x05, 0x01, 0x05},
        {"200 slides nothing", 0x2, 0x00, std::nullopt, 0},
        {"A00 slides nothing", 0xA, 0x00, std::nullopt, 0},
        {"A12", 0xA, 0x12, 0x0A, 0x12},
        {"500 goes on with the portamento only", 0x5, 0x00, 0x03, 0},
        {"600 goes on with the vibrato only", 0x6, 0x00, 0x04, 0},
        {"512", 0x5, 0x12, 0x05, 0x12},
        {"8xx panning applies", 0x8, 0x80, 0x08, 0x80},
        {"C50 clamps to 64", 0xC, 0x50, 0x0C, 0x40},
        {"D23 breaks to row 23 (decimal)", 0xD, 0x23, 0x0D, 0x23},
        {"D70 past row 63 breaks to row 0", 0xD, 0x70, 0x0D, 0x00},
        {"F1F sets the speed", 0xF, 0x1F, 0x0F, 0x1F},
        {"F20 sets the tempo", 0xF, 0x20, 0x0F, 0x20},
        {"E10 slides nothing", 0xE, 0x10, std::nullopt, 0},
        {"E13", 0xE, 0x13, 0x25, 0x03},
        {"EA0 slides nothing", 0xE, 0xA0, std::nullopt, 0},
        {"EB2", 0xE, 0xB2, 0x2F, 0x02},
        {"E61 pattern loop", 0xE, 0x61, 0x2A, 0x01},
        {"E84 does nothing", 0xE, 0x84, std::nullopt, 0},
        {"EF3 invert loop cannot be played", 0xE, 0xF3, std::nullopt, 0},
        {"E50 on a sample of finetune 0 changes nothing", 0xE, 0x50, std::nullopt, 0},
        {"E52 on a sample of finetune 0 is dropped", 0xE, 0x52, std::nullopt, 0},
    };
    ModSpec spec;
    spec.samples = {sample(10)};
    std::vector<std::tuple<uint32_t, uint32_t, ModCell>> cells;
    // Each case gets a row of its own on channel 1, so the table must stay within the 64 rows of a
    // pattern. Nothing is played here, so the breaks and speed changes do not disturb the other
    // rows.
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        cells.push_back({i, 1, ModCell{1, 428, cases[i].effect, cases[i].param}});
    }
    spec.patterns = {mod_pattern(4, cells)};
    const Converted out = convert(spec);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        // Each cell also carries a note and a sample, so the event exists even when its effect is
        // dropped.
        const SongEvent e = event_at(out.song, 0, i, 1).value();
        EXPECT_EQ(e.effect, cases[i].stored) << cases[i].what;
        if (e.effect) {
            EXPECT_EQ(e.param, cases[i].storedParam) << cases[i].what;
        }
    }
    EXPECT_TRUE(has_warning(out.warnings, "EFx (invert loop) dropped: not representable"));
    EXPECT_TRUE(has_warning(out.warnings, "E5x (set finetune) dropped: not representable"));
}

TEST(ModPatterns, EveryCutOfAFileIsRefusedOrGivesAValidImage) {
    ModSpec spec;
    spec.samples = {sample(40), sample(30)};
    // The loop covers bytes 10 to 30 of the first sample, so some cuts fall before it, some inside
    // it and some after it.
    spec.samples[0].loopStart = 5;
    spec.samples[0].loopLength = 10;
    spec.length = 2;
    spec.orders = {0, 1};
    spec.patterns = {mod_pattern(4, {{0, 0, ModCell{1, 428, 0xD, 0x10}}}),
                     mod_pattern(4, {{0, 1, ModCell{2, 214}}})};
    const std::vector<uint8_t> whole = build_mod(spec);
    // Runs from the empty file up to and including the whole one of 1084 + 2048 + 70 = 3202 bytes.
    for (size_t keep = 0; keep <= whole.size(); ++keep) {
        const std::vector<uint8_t> file(whole.begin(), whole.begin() + keep);
        if (!mod::looks_like_mod(file)) {
            // From 1084 bytes on the signature is there, and the file must be recognised whatever
            // is missing behind it.
            EXPECT_LT(keep, 1084u) << "a whole header was not recognised";
            continue;
        }
        try {
            const xm::Conversion c = mod::convert_mod(file);
            EXPECT_EQ(find_image_fault(c.image), std::nullopt) << keep << " bytes";
            // Any file that converts must hold the header and both patterns, 3132 bytes. Shorter
            // ones have to throw, while a cut within the sample data may still convert.
            EXPECT_GE(keep, 1084u + 2 * 1024) << "converted without its patterns";
        } catch (const xm::Error& e) {
            EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace kvt::test
