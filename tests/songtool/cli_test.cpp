// The kvt program as a user meets it: exit codes, messages, outputs and their files.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "player/module_image.h"
#include "songimage/image_writer.h"
#include "tests/songtool/test_songs.h"
#include "tests/songtool/tool_runner.h"
#include "tests/xm/xm_builder.h"

namespace kvt::test {
namespace {

// small_song with its sample at the end of a sample block of `bytes` (the card upload of so
// much data takes the machine about two seconds a megabyte).
std::vector<uint8_t> song_with_sample_block(uint32_t bytes) {
    // The single note in row 0 is meant to be the one source of sound. Everything in the sample
    // block before its last 33 bytes stays zero, so the block adds upload time without adding
    // anything audible.
    Song song;
    song.channelCount = 2;
    song.flags = kFlagLinearFrequencies;
    song.minPeriod = -18428;
    song.maxPeriod = 32767;
    song.channelPanning.fill(128);
    song.orders = {0};
    SongPattern p;
    p.rows.resize(4);
    p.rows[0] = {SongEvent{0, 49, 1, std::nullopt, std::nullopt, 0}};
    song.patterns = {p};
    SongInstrument ins;
    ins.noteSample.fill(0);
    // The wave takes the last 33 bytes: with 1000000 bytes it starts at 999967 and its final byte
    // is 999999. The caller must pass at least 33, because the subtraction is unsigned and would
    // wrap round.
    const uint32_t at = bytes - 33;
    // Start and loop start are the same position, so the 32-byte wave repeats from its first byte
    // and the note keeps sounding for as long as it is held.
    ins.samples = {SongSample{at, at, at + 32, kVoiceLoop, 64, 128, 0}};
    song.instruments = {ins};
    song.sampleData.assign(bytes, 0);
    // A square wave of 16 bytes at 100 and 16 at 156, which is -100 as a signed byte. Byte 32, at
    // the loop end, repeats the value at the loop start so the wave joins without a step. The
    // first byte is already non-zero, which lets a test measure when the note begins.
    for (uint32_t i = 0; i < 33; ++i) song.sampleData[at + i] = i < 16 || i == 32 ? 100 : 156;
    song.sample8Count = bytes;
    return write_image(song);
}

std::vector<uint8_t> small_xm() {
    XmSpec spec;
    spec.channels = 2;
    XmInstrumentSpec ins;
    XmSampleSpec s;
    // One square-wave cycle of 64 values, looped over its whole length below, so a note lasts
    // beyond the sample's 64 values.
    for (int i = 0; i < 64; ++i) s.values.push_back(static_cast<int16_t>(i < 32 ? 90 : -90));
    s.loopBits = 1;
    s.loopLength = 64;
    ins.samples = {s};
    spec.instruments = {ins};
    // Both channels get a note, on rows 0 and 4 of 8. Note 61 is 12 semitones above 49, so the
    // second sounds an octave higher.
    spec.patterns = {pattern_with(8, 2, {{0, 0, XmCell{49, 1}}, {4, 1, XmCell{61, 1, 0x30}}})};
    return build_xm(spec);
}

// Frames of a 16-bit stereo WAV file, from its data chunk.
uint64_t wav_frames(const std::vector<uint8_t>& wav) {
    // Chunks begin after the 12 bytes of RIFF tag, file size and WAVE tag. Each has a four-byte
    // tag and a little-endian size, and the loop condition makes sure those 8 bytes exist before
    // they are read.
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        const uint32_t size = read_le32(&wav[at + 4]);
        if (std::string(wav.begin() + static_cast<long>(at),
                        wav.begin() + static_cast<long>(at) + 4) == "data") {
            // Two channels of two bytes make 4 bytes a frame. The size comes from the chunk header
            // and is not compared with the bytes that follow it.
            return size / 4;
        }
        // RIFF pads a chunk of odd size with one byte that its size leaves out: a 5-byte chunk
        // moves the position by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    // A file without a data chunk counts as zero frames, so a length check on it fails instead of
    // reading out of bounds.
    return 0;
}

// The first frame of a 16-bit stereo WAV file that is not silence, or the frame count.
uint64_t first_sound_frame(const std::vector<uint8_t>& wav) {
    const uint64_t frames = wav_frames(wav);
    // Counts back from the end of the file, which needs the data chunk to be the last one and
    // complete. For example, 100 frames in a 444-byte file put the data at 44.
    const size_t data = wav.size() - frames * 4;
    for (uint64_t f = 0; f < frames; ++f) {
        // One 32-bit read covers the left and right values together, so sound on either side is
        // enough to end the search.
        if (read_le32(&wav[data + f * 4]) != 0) return f;
    }
    // A silent file gives its full length, which is far above the limit the upload test allows, so
    // silence cannot pass as an early start.
    return frames;
}

// getline drops the newline and adds no empty entry after a final one, so tests can compare the
// number of lines exactly.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(ToolCli, EverySubcommandHasHelpAndTheProgramAVersion) {
    const std::string dir = fresh_dir("help");
    for (const char* command : {"convert", "play", "render", "trace", "info"}) {
        const ToolResult r = run_kvt({command, "--help"}, dir);
        EXPECT_EQ(r.status, 0) << command;
        // Searching backwards from position 0 can match only at the start, so the usage text has
        // to be the first thing printed.
        EXPECT_EQ(r.out.rfind(std::string("usage: kvt ") + command, 0), 0u) << r.out;
    }
    const ToolResult v = run_kvt({"--version"}, dir);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("kvt ", 0), 0u);
    EXPECT_EQ(run_kvt({"--help"}, dir).status, 0);
}

TEST(ToolCli, BadUsageExitsWithTwo) {
    const std::string dir = fresh_dir("usage");
    // Both songs are valid and present, so a case that names one of them fails because of its
    // arguments and not because of the file.
    write_bytes(dir + "/song.kvt", small_song());
    write_bytes(dir + "/song.xm", small_xm());
    // Limits are tried just outside the range: volume 65 where 64 is the highest, and start
    // position 2 in a song with positions 0 and 1. That last check needs the song to be loaded,
    // yet it still counts as bad usage and exits with 2, not 1.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "usage: kvt COMMAND"},
        {{"dance", "song.kvt"}, "kvt: unknown command 'dance'"},
        {{"info"}, "kvt info: no song given"},
        {{"info", "--bogus", "song.kvt"}, "kvt info: unknown option --bogus"},
        {{"render", "song.kvt"}, "kvt render: no output file given"},
        {{"render", "song.kvt", "-o", "song.mp3"},
         "kvt render: the output file must end in .wav or .flac: song.mp3"},
        {{"trace", "song.kvt", "--ticks", "abc"},
         "kvt trace: option --ticks: \"abc\" is not a whole number"},
        {{"trace", "song.kvt", "--volume", "65"},
         "kvt trace: option --volume: \"65\" is not a whole number within 0..64"},
        {{"convert", "song.xm", "out.txt"},
         "kvt convert: the output file must end in .kvt: out.txt"},
        {{"convert", "song.xm", "out.kvt", "--card-memory", "2M"},
         "\"2M\" is not 256K, 512K, 768K or 1M"},
        {{"render", "song.kvt", "-o", "x.wav", "-t", "-3"},
         "option -t: \"-3\" is not a number of seconds"},
        {{"render", "song.kvt", "-o", "x.wav", "-t", "0"},
         "option -t: \"0\" is not a number of seconds above 0 and at most 36000"},
        {{"trace", "song.kvt", "-s", "2"},
         "kvt trace: song.kvt: start position 2 is past the song's 2 order positions (0..1)"},
        {{"render", "song.kvt", "-s", "9", "-o", "x.wav"}, "start position 9 is past"},
    };
    for (const auto& c : cases) {
        const ToolResult r = run_kvt(c.args, dir);
        EXPECT_EQ(r.status, 2) << c.message;
        // The text is searched for, not compared whole, because several cases give just the part
        // of the message that matters.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(ToolCli, BadSongFilesExitWithOneAndSayWhy) {
    const std::string dir = fresh_dir("badinput");
    std::vector<uint8_t> truncated_kvt = small_song();
    // 100 bytes is less than the 1872-byte header, so the length check has to answer before any
    // field is used.
    truncated_kvt.resize(100);
    std::vector<uint8_t> truncated_xm = small_xm();
    // 70 bytes keep the signature at the start of the file, so it is still recognised as XM, but
    // end inside the header.
    truncated_xm.resize(70);
    std::vector<uint8_t> broken_kvt = small_song();
    // The image keeps its full length and differs in one byte, so it gets past the size check and
    // is refused for the value itself.
    broken_kvt[header::initialTempo] = 0;
    write_bytes(dir + "/empty.xm", {});
    write_bytes(dir + "/cut.kvt", truncated_kvt);
    write_bytes(dir + "/cut.xm", truncated_xm);
    write_bytes(dir + "/broken.kvt", broken_kvt);
    const std::string text = "just some words, not music\n";
    write_bytes(dir + "/notes.txt", std::vector<uint8_t>(text.begin(), text.end()));
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"missing.kvt", "missing.kvt: cannot open: No such file or directory"},
        {"empty.xm", "empty.xm: empty file"},
        {"cut.kvt",
         "cut.kvt: bad KVT image: image of 100 bytes is shorter than its 1872-byte header"},
        {"cut.xm", "cut.xm: truncated: the XM header is cut short"},
        {"broken.kvt", "broken.kvt: bad KVT image: initial tempo is 0 (at least 1)"},
        {"notes.txt", "notes.txt: not a song (neither a KVT image nor an XM or MOD module)"},
    };
    for (const auto& c : cases) {
        // Each command that takes a song is run on each bad file, so all five must report the same
        // reason in the same words.
        const std::vector<std::vector<std::string>> commands = {{"info", c.file},
                                                                {"trace", c.file},
                                                                {"render", c.file, "-o", "out.wav"},
                                                                {"play", "-q", c.file},
                                                                {"convert", c.file, "out.kvt"}};
        for (const auto& args : commands) {
            const ToolResult r = run_kvt(args, dir);
            EXPECT_EQ(r.status, 1) << args[0] << " " << c.file;
            // Comparing the whole error output also shows that one line is printed and nothing is
            // added to it.
            EXPECT_EQ(r.err, "kvt " + args[0] + ": " + c.message + "\n");
        }
    }
    // Nothing was left behind by the failed commands.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"broken.kvt", "cut.kvt", "cut.xm",
                                                       "empty.xm", "notes.txt"}));
}

TEST(ToolCli, ConvertWritesAnImageOrNothing) {
    const std::string dir = fresh_dir("convert");
    write_bytes(dir + "/song.xm", small_xm());
    const ToolResult ok = run_kvt({"convert", "song.xm", "song.kvt"}, dir);
    ASSERT_EQ(ok.status, 0) << ok.err;
    const std::vector<uint8_t> image = read_bytes(dir + "/song.kvt");
    // Stops the test here if the image is too short, since the next check steps three bytes into
    // it.
    ASSERT_GE(image.size(), 4u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 3), "KVT");
    const ToolResult info = run_kvt({"info", "song.kvt"}, dir);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("channels     2"), std::string::npos) << info.out;

    // A refused conversion leaves no file, not even a partial one.
    XmSpec stereo;
    XmInstrumentSpec ins;
    XmSampleSpec s;
    s.stereo = true;
    s.values = {1, 2, 3, 4};
    ins.samples = {s};
    stereo.instruments = {ins};
    stereo.patterns = {pattern_with(4, 4, {{0, 0, XmCell{49, 1}}})};
    write_bytes(dir + "/stereo.xm", build_xm(stereo));
    const ToolResult refused =
        run_kvt({"convert", "stereo.xm", "-o", "stereo.kvt", "--no-mix-stereo"}, dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "kvt convert: stereo.xm: ins 1 smp 0: stereo sample refused (--no-mix-stereo; "
              "without it, it is mixed to mono)\n");
    // This listing has to come before the next conversion, which does create stereo.kvt.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"song.kvt", "song.xm", "stereo.xm"}));
    // Mixing is the default: the same file now converts with status 0, and the loss is reported as
    // a warning.
    const ToolResult mixed = run_kvt({"convert", "stereo.xm", "-o", "stereo.kvt"}, dir);
    EXPECT_EQ(mixed.status, 0);
    EXPECT_EQ(mixed.err, "stereo.xm: warning: ins 1 smp 0: stereo mixed to mono\n");
    // stereo.kvt exists from the run before, so this also covers writing over an earlier output.
    EXPECT_EQ(
        run_kvt({"convert", "stereo.xm", "-o", "stereo.kvt", "--mix-stereo", "-q"}, dir).status, 0);
}

TEST(ToolRender, SameSongSameBytes) {
    const std::string dir = fresh_dir("render");
    write_bytes(dir + "/song.kvt", small_song());
    write_bytes(dir + "/song.xm", small_xm());
    for (const char* song : {"song.kvt", "song.xm"}) {
        ASSERT_EQ(run_kvt({"render", song, "-o", "a.wav"}, dir).status, 0);
        ASSERT_EQ(run_kvt({"render", song, "-o", "b.wav"}, dir).status, 0);
        const std::vector<uint8_t> a = read_bytes(dir + "/a.wav");
        // A plain PCM WAV header takes 44 bytes, so a larger file holds some audio. Without this,
        // two empty renders would count as equal.
        EXPECT_GT(a.size(), 44u);
        EXPECT_EQ(a, read_bytes(dir + "/b.wav")) << song;
    }
    EXPECT_EQ(run_kvt({"render", "song.kvt", "-o", "c.flac", "-t", "0.5"}, dir).status, 0);
    EXPECT_EQ(read_bytes(dir + "/c.flac").size() > 0, true);
}

TEST(ToolRender, OnceThroughStopsWhereTheSongLoopsBack) {
    const std::string dir = fresh_dir("loop");
    write_bytes(dir + "/plain.kvt", small_song(false));
    write_bytes(dir + "/looped.kvt", small_song(true));
    // The file starts at tick 1, where row 0 reaches the card; 20 ms a tick. Plain: 8 rows of
    // 6 ticks; with the pattern loop rows 0..1 play three times: 12 rows.
    const struct {
        const char* song;
        double seconds;
    } cases[] = {{"plain.kvt", 47 * 0.02}, {"looped.kvt", 71 * 0.02}};
    for (const auto& c : cases) {
        ASSERT_EQ(run_kvt({"render", c.song, "-o", "out.wav", "-r", "8000"}, dir).status, 0);
        const double seconds = double(wav_frames(read_bytes(dir + "/out.wav"))) / 8000;
        // The expected lengths are 47 * 0.02 = 0.94 s and 71 * 0.02 = 1.42 s. The tolerance is two
        // ticks, far less than the 0.48 s between them, so a pattern loop that is ignored is
        // noticed.
        EXPECT_NEAR(seconds, c.seconds, 0.04) << c.song;
    }
    ASSERT_EQ(
        run_kvt({"render", "plain.kvt", "-o", "out.wav", "-r", "8000", "-t", "2.5"}, dir).status,
        0);
    // A length given with -t replaces the stop at the song's end: 2.5 s is asked of a song that
    // lasts about 0.94 s.
    EXPECT_NEAR(double(wav_frames(read_bytes(dir + "/out.wav"))) / 8000, 2.5, 0.01);
}

TEST(ToolRender, TheFileStartsWithTheSongNotWithTheCardUpload) {
    // player_init uploads a megabyte for seconds of machine time, and the timer's first
    // interval and the first tick are silent; the file and -t count from the tick that
    // starts the first note, which sounds within a millisecond.
    const std::string dir = fresh_dir("upload");
    // At about two seconds a megabyte the upload takes longer than the 0.5 s rendered below, so a
    // file that began with the upload would hold nothing but silence.
    write_bytes(dir + "/big.kvt", song_with_sample_block(1000000));
    ASSERT_EQ(run_kvt({"render", "big.kvt", "-o", "out.wav", "-t", "0.5"}, dir).status, 0);
    const std::vector<uint8_t> wav = read_bytes(dir + "/out.wav");
    EXPECT_NEAR(double(wav_frames(wav)) / 44100, 0.5, 0.01);
    // The integer division gives 44 frames, about one millisecond at 44100 Hz.
    EXPECT_LT(first_sound_frame(wav), 44100u / 1000);
}

TEST(ToolTrace, ChannelLinesAndPortLines) {
    const std::string dir = fresh_dir("trace");
    write_bytes(dir + "/song.kvt", small_song());
    const ToolResult t = run_kvt({"trace", "song.kvt", "--ticks", "7"}, dir);
    ASSERT_EQ(t.status, 0) << t.err;
    const std::vector<std::string> l = lines(t.out);
    // One header line, then a line per channel per tick: 1 + 7 * 2 = 15. Tick t and channel c are
    // therefore at index 1 + 2t + c, which the checks below depend on.
    ASSERT_EQ(l.size(), 1u + 7 * 2);
    EXPECT_EQ(l[0], "tick\torder\trow\tchannel\tfrequency\tvolume\tpan\toffset\tstop");
    // Tick 0 reads row 0: channel 0 starts its note at C-4 (8363 Hz is 194 at 14 voices).
    EXPECT_EQ(l[1].substr(0, 12), "0\t0\t0\t0\t194\t");
    // The last two columns are offset and stop: the new note starts at offset 0 with stop set,
    // while the idle channel below shows -1 and 0.
    EXPECT_EQ(l[1].substr(l[1].size() - 4), "\t0\t1");
    EXPECT_EQ(l[2], "0\t0\t0\t1\t194\t0\t8\t-1\t0");
    // Index 13 is 1 + 6 * 2 + 0, channel 0 on tick 6.
    EXPECT_EQ(l[13].substr(0, 6), "6\t0\t1\t");  // speed 6: tick 6 reads row 1

    const ToolResult p =
        run_kvt({"trace", "song.kvt", "--ticks", "2", "--ports", "--no-card"}, dir);
    ASSERT_EQ(p.status, 0) << p.err;
    const std::vector<std::string> pl = lines(p.out);
    ASSERT_GT(pl.size(), 3u);
    EXPECT_EQ(pl[0], "count\top\tport\twidth\tvalue");
    // The width decides how many digits the value must have: two for 8 bits, four for 16.
    const std::regex line("[0-9]+\t(in|out)\t0x[0-9a-f]+\t(8\t0x[0-9a-f]{2}|16\t0x[0-9a-f]{4})");
    for (size_t i = 1; i < pl.size(); ++i) ASSERT_TRUE(std::regex_match(pl[i], line)) << pl[i];
    // Without a card only the timer and the interrupt controller are programmed.
    EXPECT_NE(p.out.find("\tout\t0x43\t8\t0x34\n"), std::string::npos);
    // On a PC, 0x20 belongs to the interrupt controller and 0x40 and 0x43 to the timer. A line
    // with another port means that something else was accessed although no card is present.
    const std::regex timer_or_pic("[0-9]+\t(in|out)\t0x(20|40|43)\t.*");
    for (size_t i = 1; i < pl.size(); ++i)
        EXPECT_TRUE(std::regex_match(pl[i], timer_or_pic)) << pl[i];
}

}  // namespace
}  // namespace kvt::test
