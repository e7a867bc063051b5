// kvt info: the song's facts from XM and MOD files, kept through a conversion to .kvt, and
// envelopes labelled as the tracker shows them.
#include <gtest/gtest.h>

#include "tests/mod/mod_builder.h"
#include "tests/robustness/scratch_dir.h"
#include "tests/songtool/tool_runner.h"
#include "tests/xm/xm_builder.h"

namespace kvt::test {
namespace {

// Finds the text anywhere in the output. Callers end it with a newline where the line must stop
// there, and leave that out where more may follow.
bool shows(const std::string& out, const std::string& line) {
    return out.find(line) != std::string::npos;
}

TEST(ToolInfo, ShowsTheNamesOfXmSongsAlsoOnceConverted) {
    const ScratchDir dir;
    XmSpec spec;
    XmInstrumentSpec ins;
    XmSampleSpec s;
    s.values.assign(32, 10);
    ins.samples = {s};
    // The points are (tick, value) pairs. The type below switches the envelope on without the
    // sustain or loop bits, hence "no sustain, no loop" in the output.
    ins.volume.points = {{0, 64}, {6, 64}, {7, 0}};
    ins.volume.type = 1;
    spec.instruments = {ins};
    spec.patterns = {pattern_with(4, spec.channels, {{0, 0, XmCell{49, 1}}})};
    dir.write("song.xm", build_xm(spec));
    ASSERT_EQ(run_kvt({"convert", "song.xm", "song.kvt"}, dir.path()).status, 0);
    // The same checks run on the module and on its conversion, so a name that the image fails to
    // carry shows up in the second round.
    for (const char* file : {"song.xm", "song.kvt"}) {
        const ToolResult info = run_kvt({"info", file}, dir.path());
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_TRUE(shows(info.out, "title        test song\n")) << file << info.out;
        EXPECT_TRUE(shows(info.out, "tracker      FastTracker v2.00\n")) << file;
        EXPECT_TRUE(shows(info.out, "sample 0 \"sample\": 8-bit")) << file;
        EXPECT_TRUE(shows(info.out,
                          "volume envelope: 3 points, no sustain, no loop; (tick, "
                          "value): (0,64) (6,64) (7,0)\n"))
            << file << info.out;
    }
    // The names travel after the sample data, which no player reads: the song sounds the same.
    ASSERT_EQ(run_kvt({"render", "-q", "-t", "1", "song.xm", "-o", "xm.wav"}, dir.path()).status,
              0);
    ASSERT_EQ(run_kvt({"render", "-q", "-t", "1", "song.kvt", "-o", "kvt.wav"}, dir.path()).status,
              0);
    // Equal bytes mean that playing the module directly and playing its converted image give the
    // same audio.
    EXPECT_EQ(read_bytes((dir.path() / "xm.wav").string()),
              read_bytes((dir.path() / "kvt.wav").string()));

    const ToolResult verbose = run_kvt({"info", "-v", "song.kvt"}, dir.path());
    // The image stores how long each step lasts instead of when it happens: ticks 0, 6 and 7
    // become lengths 6 - 0 = 6 and 7 - 6 = 1, and the last point has length 0.
    EXPECT_TRUE(shows(verbose.out,
                      "(0,64) (6,64) (7,0); image (length, value): (6,64) (1,64) "
                      "(0,0)\n"))
        << verbose.out;
}

TEST(ToolWarnings, OneLinePerKindAndEachOccurrenceUnderVerbose) {
    const ScratchDir dir;
    XmSpec spec;
    XmSampleSpec stereo;
    stereo.stereo = true;
    stereo.values = {1, 2, 3, 4, 5, 6, 7, 8};
    XmSampleSpec high;
    high.values.assign(16, 3);
    // Note 79 gives 79 + 40 = 119 and is still in range, while 80 gives 120. The pattern's note 49
    // gives 89, so it plays normally.
    high.relativeNote = 40;  // notes from 80 on leave the range; no pattern plays them
    XmInstrumentSpec a, b, c;
    // Two instruments share the stereo sample to get the same kind of warning twice, which is what
    // makes the short form count them.
    a.samples = b.samples = {stereo};
    c.samples = {high};
    spec.instruments = {a, b, c};
    spec.patterns = {pattern_with(
        4, spec.channels, {{0, 0, XmCell{49, 1}}, {0, 1, XmCell{49, 2}}, {1, 2, XmCell{49, 3}}})};
    dir.write("song.xm", build_xm(spec));
    const ToolResult quiet = run_kvt({"info", "song.xm"}, dir.path());
    // The comparison is exact, so it also shows that the unplayed notes of instrument 3 are not
    // mentioned without -v.
    EXPECT_EQ(quiet.err, "song.xm: warning: stereo mixed to mono: 2 times (-v lists them)\n");
    const ToolResult verbose = run_kvt({"info", "-v", "song.xm"}, dir.path());
    // With -v the count is replaced by a line for each occurrence, and the range warning is added.
    EXPECT_EQ(verbose.err,
              "song.xm: warning: ins 1 smp 0: stereo mixed to mono\n"
              "song.xm: warning: ins 2 smp 0: stereo mixed to mono\n"
              "song.xm: warning: ins 3 (notes 80..96, relative note +40): notes beyond the "
              "tracker's range with the sample's relative note play nothing\n");
    EXPECT_EQ(run_kvt({"info", "-q", "song.xm"}, dir.path()).err, "");
}

TEST(ToolInfo, ShowsModFilesAsConverted) {
    const ScratchDir dir;
    ModSpec spec;
    spec.title = "mod title";
    ModSampleSpec s;
    s.name = "bass drum";
    s.data.assign(64, 5);
    spec.samples = {s};
    // Period 428 is C-2 in ProTracker's table, played with sample 1.
    spec.patterns = {mod_pattern(4, {{0, 0, ModCell{1, 428}}})};
    dir.write("song.mod", build_mod(spec));
    const ToolResult info = run_kvt({"info", "song.mod"}, dir.path());
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(shows(info.out, "(MOD module, converted,")) << info.out;
    EXPECT_TRUE(shows(info.out, "title        mod title\n"));
    EXPECT_TRUE(shows(info.out, "tracker      ProTracker (M.K.)\n"));
    EXPECT_TRUE(shows(info.out, "instrument 1 \"bass drum\": 1 sample"));
    // The Amiga's left, right, right, left order, with each side 64 away from the centre at 128.
    EXPECT_TRUE(shows(info.out, "channel pan  64 192 192 64\n"));
}

}  // namespace
}  // namespace kvt::test
