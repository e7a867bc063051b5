// Instruments and envelopes: fields, envelope forms and loop fixes, pitch offsets.
#include <gtest/gtest.h>

#include "tests/xm/xm_test_support.h"

namespace kvt::test {
namespace {

using Points = std::vector<SongEnvelopePoint>;

// Converts songs of one or a few instruments and checks the resulting SongInstrument: envelopes,
// vibrato, pitch, note map, muting and header sizes. Most tests start from plain_sample(), change
// a few spec fields and pass the instrument to converted_instrument(), which wraps it in a song
// and hands back the first converted instrument. Envelopes are compared with same() and printed
// with text() when they differ. Source envelopes give absolute tick positions, while the expected
// ones give the length from each point to the next.
XmSampleSpec plain_sample() {
    XmSampleSpec s;
    s.values = ramp(16);
    return s;
}

// Returns a copy because `out` dies here; at(0) throws if the conversion produced no instrument.
// Warnings are copied out only if the caller passes a target.
SongInstrument converted_instrument(const XmInstrumentSpec& ins, xm::Warnings* warnings = nullptr) {
    const Converted out = convert(song_with({ins}));
    if (warnings) *warnings = out.warnings;
    return out.song.instruments.at(0);
}

// The sizes are compared first, which keeps b[i] within bounds in the loop.
bool same(const Points& a, const Points& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].length != b[i].length || a[i].value != b[i].value) return false;
    }
    return true;
}

// Gives a compact form for failure messages: the first case below prints as (6,64)(1,64)(0,0) S255
// L0/255.
std::string text(const SongEnvelope& e) {
    std::string s;
    for (const auto& p : e.points)
        s += "(" + std::to_string(p.length) + "," + std::to_string(p.value) + ")";
    return s + " S" + std::to_string(e.sustain) + " L" + std::to_string(e.loopStart) + "/" +
           std::to_string(e.loopEnd);
}

struct EnvelopeCase {
    const char* what;
    // The initialisers run points, sustain, loop start, loop end, type. In type, 1 turns the
    // envelope on, 2 enables sustain and 4 enables the loop.
    XmEnvelopeSpec xm;
    Points points;
    // 255 in sustain or loopEnd means that there is none; loopStart is then 0.
    uint8_t sustain, loopStart, loopEnd;
    const char* warning;
};

TEST(EnvelopeConversion, VolumeEnvelopes) {
    // Positions 0, 6, 7 become lengths 6 and 1, and the last point has length 0. A loop ending on
    // the last point gives that point length 2 and adds a copy of its value after it. Positions 0,
    // 4, 5, 9 would give 4, 1, 4, but the one-tick segment after the loop end is stretched to 2. A
    // first point at tick 5 followed by one at 10 keeps the distance of 5.
    const EnvelopeCase cases[] = {
        {"lengths from positions",
         {{{0, 64}, {6, 64}, {7, 0}}, 0, 0, 0, 1},
         {{6, 64}, {1, 64}, {0, 0}},
         255,
         0,
         255,
         nullptr},
        {"sustain",
         {{{0, 0}, {50, 64}, {201, 0}}, 1, 0, 0, 3},
         {{50, 0}, {151, 64}, {0, 0}},
         1,
         0,
         255,
         nullptr},
        {"sustain bit clear",
         {{{0, 0}, {50, 64}, {201, 0}}, 2, 0, 0, 1},
         {{50, 0}, {151, 64}, {0, 0}},
         255,
         0,
         255,
         nullptr},
        {"off: held at 64 until key-off",
         {{{0, 10}, {5, 20}}, 0, 0, 0, 0},
         {{1, 64}, {0, 0}},
         0,
         0,
         255,
         nullptr},
        {"on without points counts as off",
         {{}, 0, 0, 0, 1},
         {{1, 64}, {0, 0}},
         0,
         0,
         255,
         nullptr},
        {"loop ending on the last point gets a point after it",
         {{{0, 64}, {14, 8}, {24, 22}, {32, 8}}, 0, 1, 3, 7},
         {{14, 64}, {10, 8}, {8, 22}, {2, 8}, {0, 8}},
         0,
         1,
         3,
         nullptr},
        {"one-tick segment after the loop end",
         {{{0, 64}, {4, 32}, {5, 16}, {9, 0}}, 0, 0, 1, 5},
         {{4, 64}, {2, 32}, {4, 16}, {0, 0}},
         255,
         0,
         1,
         nullptr},
        {"sustain on the loop end with a tail: loop dropped",
         {{{0, 64}, {4, 32}, {8, 48}, {12, 0}}, 2, 1, 2, 7},
         {{4, 64}, {4, 32}, {4, 48}, {0, 0}},
         2,
         0,
         255,
         "sustain loop approximated (loop dropped)"},
        {"sustain on a last-point loop end: sustain dropped",
         {{{0, 64}, {4, 32}, {8, 48}}, 2, 1, 2, 7},
         {{4, 64}, {4, 32}, {2, 48}, {0, 48}},
         255,
         1,
         2,
         "sustain loop approximated (sustain dropped)"},
        {"time going backwards cuts the envelope",
         {{{0, 64}, {10, 32}, {20, 16}, {15, 0}}, 0, 0, 0, 1},
         {{10, 64}, {10, 32}, {0, 16}},
         255,
         0,
         255,
         "(point 3): envelopes cut where a point does not follow its predecessor"},
        {"first point moved to tick 0",
         {{{5, 64}, {10, 0}}, 0, 0, 0, 1},
         {{5, 64}, {0, 0}},
         255,
         0,
         255,
         "(tick 5): envelopes whose first point is not at tick 0 moved to it"},
        {"loop start after loop end",
         {{{0, 64}, {4, 32}, {8, 0}}, 0, 2, 1, 5},
         {{4, 64}, {4, 32}, {0, 0}},
         255,
         0,
         255,
         "(loop 2..1 of 3 points): envelope loops that do not fit the points dropped"},
    };
    for (const EnvelopeCase& c : cases) {
        XmInstrumentSpec ins = instrument_with({plain_sample()});
        ins.volume = c.xm;
        xm::Warnings warnings;
        const SongEnvelope e = converted_instrument(ins, &warnings).volumeEnvelope;
        const SongEnvelope want{c.points, c.sustain, c.loopStart, c.loopEnd};
        // Everything is joined in one check so that a mismatch prints the whole envelope beside
        // the wanted one.
        EXPECT_TRUE(same(e.points, c.points) && e.sustain == c.sustain &&
                    e.loopStart == c.loopStart && e.loopEnd == c.loopEnd)
            << c.what << ": got " << text(e) << ", want " << text(want);
        // A null warning means only that none is looked for; the case would still pass if one were
        // given.
        if (c.warning) {
            EXPECT_TRUE(has_warning(warnings, c.warning)) << c.what;
        }
    }
}

TEST(EnvelopeConversion, TwelvePointLoopOnTheLastPointIsKeptWithAWarning) {
    XmInstrumentSpec ins = instrument_with({plain_sample()});
    // Points at ticks 0, 3, up to 33 fill all twelve slots of the XM layout. The extra point that
    // a loop on the last point normally gets would be a thirteenth, so the count stays at 12 and a
    // warning tells of the loss.
    for (uint16_t i = 0; i < 12; ++i)
        ins.volume.points.push_back({static_cast<uint16_t>(3 * i), 64});
    ins.volume.loopStart = 2;
    ins.volume.loopEnd = 11;
    ins.volume.type = 5;
    xm::Warnings warnings;
    const SongEnvelope e = converted_instrument(ins, &warnings).volumeEnvelope;
    EXPECT_EQ(e.points.size(), 12u);
    EXPECT_EQ(e.loopEnd, 11);
    EXPECT_TRUE(has_warning(warnings, "loop on the 12th point lost"));
}

TEST(EnvelopeConversion, PanningEnvelopes) {
    XmInstrumentSpec off = instrument_with({plain_sample()});
    // The points given here must be ignored because type is 0. The replacement is a single point
    // of value 32 without sustain, unlike a volume envelope that is off, which is held at 64 and
    // drops to 0.
    off.panning = {{{0, 10}, {5, 60}}, 0, 0, 0, 0};
    const SongEnvelope e = converted_instrument(off).panningEnvelope;
    EXPECT_TRUE(same(e.points, {{0, 32}}) && e.sustain == 255 && e.loopEnd == 255) << text(e);
    XmInstrumentSpec on = off;
    // Type 3 is on plus sustain, so the same two points now count: positions 0 and 5 give length
    // 5, and sustain stays on point 1.
    on.panning.type = 3;
    on.panning.sustain = 1;
    const SongEnvelope p = converted_instrument(on).panningEnvelope;
    EXPECT_TRUE(same(p.points, {{5, 10}, {0, 60}}) && p.sustain == 1) << text(p);
}

TEST(InstrumentConversion, FieldsCopyOrMapAsTheTrackerMeansThem) {
    struct Case {
        uint8_t type, depth, rate;
        uint8_t wantType, wantDepth, wantRate;
    };
    // Waveforms matched by the direction the pitch moves first; depth and rate clamped.
    const Case cases[] = {{0, 4, 10, 0, 4, 10},
                          {1, 15, 63, 2, 15, 63},
                          {2, 16, 64, 3, 15, 63},
                          {3, 0, 0, 1, 0, 0},
                          {7, 1, 1, 0, 1, 1}};
    for (const Case& c : cases) {
        XmInstrumentSpec ins = instrument_with({plain_sample()});
        ins.vibratoType = c.type;
        ins.vibratoDepth = c.depth;
        ins.vibratoRate = c.rate;
        ins.vibratoSweep = 17;
        ins.fadeout = 0x0FFF;
        const SongInstrument out = converted_instrument(ins);
        EXPECT_EQ(out.autoVibratoType, c.wantType) << int(c.type);
        EXPECT_EQ(out.autoVibratoDepth, c.wantDepth) << int(c.type);
        EXPECT_EQ(out.autoVibratoRate, c.wantRate) << int(c.type);
        EXPECT_EQ(out.autoVibratoSweep, 17);
        EXPECT_EQ(out.fadeout, 0x0FFF);
    }
}

TEST(InstrumentConversion, RelativePitchIsSemitonesAndFinetune) {
    struct Case {
        int8_t note, finetune;
        int16_t pitch;
    };
    // The pitch counts 256 per semitone and 2 per finetune step: note 5 with finetune 39 gives 5 *
    // 256 + 39 * 2 = 1358, and -48 with -128 gives -12288 - 256 = -12544.
    const Case cases[] = {
        {5, 39, 1358}, {-12, 0, -3072}, {71, 127, 18430}, {-48, -128, -12544}, {0, -1, -2}};
    for (const Case& c : cases) {
        XmSampleSpec s = plain_sample();
        s.relativeNote = c.note;
        s.finetune = c.finetune;
        s.volume = 80;  // clamped to 64
        s.panning = 200;
        const SongInstrument out = converted_instrument(instrument_with({s}));
        const SongSample& r = out.samples.at(0);
        EXPECT_EQ(r.relativePitch, c.pitch) << int(c.note) << "/" << int(c.finetune);
        EXPECT_EQ(r.volume, 64);
        EXPECT_EQ(r.panning, 200);
    }
}

TEST(InstrumentConversion, NoteMapAndNotesOutsideTheTrackersRange) {
    XmSampleSpec a = plain_sample(), b = plain_sample();
    b.relativeNote = 30;
    XmInstrumentSpec ins = instrument_with({a, b, plain_sample()});
    // The index is zero-based while notes count from 1, so index 88 is note 89. Indices 0..39 use
    // sample 0, 40..89 sample 1, and 90..95 a sample that the instrument lacks.
    for (int n = 0; n < 96; ++n) ins.noteSample[n] = n < 40 ? 0 : (n < 90 ? 1 : 7);
    xm::Warnings warnings;
    const SongInstrument out = converted_instrument(ins, &warnings);
    EXPECT_EQ(out.samples.size(), 2u);  // the third sample is played by no note
    EXPECT_EQ(out.noteSample[0], 0);
    EXPECT_EQ(out.noteSample[40], 1);
    EXPECT_EQ(out.noteSample[88], 1);    // note 89 + 30 = 119, the highest the tracker plays
    EXPECT_EQ(out.noteSample[89], 255);  // note 90 + 30 = 120
    EXPECT_EQ(out.noteSample[95], 255);  // sample 7 does not exist
    // Only note 90 is named: it is the one note of sample 1 that the offset of 30 lifts beyond
    // 119. The notes that point to sample 7 are silent for another reason.
    EXPECT_TRUE(has_warning(
        warnings,
        "ins 1 (notes 90, relative note +30): notes beyond the tracker's range with the sample's"));
}

TEST(InstrumentConversion, MutedAndEmptyInstruments) {
    XmInstrumentSpec muted = instrument_with({plain_sample()});
    muted.mute = 1;
    xm::Warnings warnings;
    const SongInstrument m = converted_instrument(muted, &warnings);
    // Muting leaves the instrument in place and silences it through a volume envelope with a
    // single point of 0.
    EXPECT_TRUE(same(m.volumeEnvelope.points, {{0, 0}}));
    EXPECT_TRUE(has_warning(warnings, "muted"));

    // Instrument 5 is played but the file has 3: 4 and 5 become empty records.
    XmSpec spec =
        song_with({instrument_with({plain_sample()}), XmInstrumentSpec{}, XmInstrumentSpec{}});
    // 29 bytes end right after the sample count (4 + 22 + 1 + 2), the shortest header that still
    // states how many samples follow.
    spec.instruments[1].headerSize = 29;
    // With size 0 the builder still writes 263 bytes, so the reader has to assume the usual size
    // to get past them.
    spec.instruments[2].headerSize = 0;
    spec.patterns = {pattern_with(4, 4, {{0, 0, XmCell{49, 1}}, {1, 1, XmCell{49, 5}}})};
    const Converted out = convert(spec);
    ASSERT_EQ(out.song.instruments.size(), 5u);
    for (size_t i = 1; i < 5; ++i) EXPECT_TRUE(out.song.instruments[i].samples.empty()) << i;
    EXPECT_EQ(out.song.instruments[0].samples.size(), 1u);
}

TEST(InstrumentConversion, HeaderSizesOtherThanTheUsualAreFollowed) {
    // 0 again stands for 263 written bytes, 245 cuts the header a few bytes after the fadeout at
    // 239..240, and 300 adds zeros. Reading volume 33 back shows that the sample header was looked
    // for at the right distance.
    for (const uint32_t size : {0u, 245u, 263u, 300u}) {
        XmSampleSpec s = plain_sample();
        s.volume = 33;
        XmInstrumentSpec ins = instrument_with({s});
        ins.headerSize = size;
        ins.fadeout = 0x123;
        const SongInstrument out = converted_instrument(ins);
        ASSERT_EQ(out.samples.size(), 1u) << size;
        EXPECT_EQ(out.samples[0].volume, 33) << size;
        EXPECT_EQ(out.fadeout, 0x123) << size;
    }
}

}  // namespace
}  // namespace kvt::test
