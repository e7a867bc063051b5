// Several songs: the order of a playlist, moving between its songs, each song's end, and
// render's one file per song or one joined file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "songtool/song_loop.h"
#include "tests/robustness/child_process.h"
#include "tests/songtool/test_songs.h"
#include "tests/songtool/tool_runner.h"
#include "tests/support/scratch_dir.h"

namespace kvt::test {
namespace {

namespace fs = std::filesystem;

// A folder of songs for one test, removed when the test ends however it ends.
class SongFolder {
  public:
    const std::string& path() const { return path_; }
    void add(const std::string& name, const std::vector<uint8_t>& bytes) const {
        fs::create_directories(fs::path(path_ + "/" + name).parent_path());
        write_bytes(path_ + "/" + name, bytes);
    }

  private:
    ScratchDir dir_;
    std::string path_ = dir_.path().string();
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// kvt play with keys from a pipe and no sound device, as fast as the machine goes; one key
// is taken every 50 ms of song time.
ChildResult play(const std::vector<std::string>& args, const std::string& keys) {
    std::vector<std::string> argv = {KVT_TOOL_PATH, "play", "--no-sound", "-v"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildOptions options;
    options.input = keys;
    return run_child(argv, options);
}

TEST(Playlist, DirectoriesGiveTheirSongsInNameOrderAndOtherFilesAreLeftOut) {
    const SongFolder songs;
    songs.add("b.kvt", small_song());
    songs.add("a/z.kvt", small_song());
    songs.add("a/c.KVT", small_song());
    songs.add("notes.txt", {'h', 'i'});
    const std::string d = songs.path();
    const ChildResult r = play({d, d + "/b.kvt"}, "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lines_of(r.err),
              (std::vector<std::string>{d + "/a/c.KVT: 1/4, ended", d + "/a/z.kvt: 2/4, ended",
                                        d + "/b.kvt: 3/4, ended", d + "/b.kvt: 4/4, ended"}));

    // Shuffled, the same songs, each once.
    std::vector<std::string> shuffled = lines_of(play({"--shuffle", d}, "").err);
    for (std::string& line : shuffled) line = line.substr(0, line.find(':'));
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<std::string>{d + "/a/c.KVT", d + "/a/z.kvt", d + "/b.kvt"}));

    const SongFolder empty;
    const ChildResult none = play({empty.path()}, "");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err,
              "kvt play: " + empty.path() + ": no songs (.kvt, .xm, .mod) in the directory\n");
}

TEST(Playlist, KeysMoveBetweenSongsAndABadSongIsPassed) {
    const SongFolder songs;
    songs.add("1.kvt", small_song());
    songs.add("2.kvt", small_song());
    songs.add("3.kvt", {'K', 'V', 'T', 0});
    songs.add("4.kvt", small_song());
    const std::string d = songs.path();
    // > leaves song 1, < goes back from 2 to 1, > > leave 1 and 2; 3 is no image; 4 ends.
    const ChildResult r = play({d}, "><>>");
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> l = lines_of(r.err);
    ASSERT_EQ(l.size(), 6u) << r.err;
    EXPECT_EQ(l[0], d + "/1.kvt: 1/4, next song");
    EXPECT_EQ(l[1], d + "/2.kvt: 2/4, previous song");
    EXPECT_EQ(l[2], d + "/1.kvt: 1/4, next song");
    EXPECT_EQ(l[3], d + "/2.kvt: 2/4, next song");
    EXPECT_EQ(l[4].rfind("kvt play: " + d + "/3.kvt: bad KVT image", 0), 0u) << l[4];
    EXPECT_EQ(l[5], d + "/4.kvt: 4/4, ended");

    // Space pauses and goes on, h shows the keys (on the terminal only): the song still ends.
    EXPECT_EQ(play({d + "/1.kvt"}, " h ").err, d + "/1.kvt: 1/1, ended\n");
    // q ends the list at once; n on the last order position ends the song like its end.
    EXPECT_EQ(lines_of(play({d + "/1.kvt", d + "/2.kvt"}, "q").err),
              (std::vector<std::string>{d + "/1.kvt: 1/2, quit"}));
    EXPECT_EQ(lines_of(play({"-s", "1", d + "/1.kvt", d + "/2.kvt"}, "n").err),
              (std::vector<std::string>{d + "/1.kvt: 1/2, ended", d + "/2.kvt: 2/2, ended"}));
}

TEST(Playlist, PlayEndsEachSongWhereRenderEndsItOrLoopsItWhenAsked) {
    const SongFolder songs;
    songs.add("song.kvt", small_song());
    const std::string song = songs.path() + "/song.kvt";
    const ChildResult once = play({song}, "");
    EXPECT_EQ(once.exitCode, 0);
    EXPECT_EQ(once.err, song + ": 1/1, ended\n");
    // With --loop only -t ends it.
    const ChildResult looped = play({"--loop", "-t", "5", song}, "");
    EXPECT_EQ(looped.exitCode, 0);
    EXPECT_EQ(looped.err, song + ": 1/1, ended\n");
    const ChildResult past = play({"-s", "2", song}, "");
    EXPECT_EQ(past.exitCode, 2);
    EXPECT_NE(
        past.err.find(song + ": start position 2 is past the song's 2 order positions (0..1)"),
        std::string::npos)
        << past.err;
}

TEST(Playlist, RenderWritesOneFilePerSongOrJoinsThem) {
    const SongFolder songs;
    songs.add("x/tune.kvt", small_song());
    songs.add("y/tune.kvt", small_song(true));
    songs.add("solo.kvt", small_song());
    const std::string d = songs.path();
    const ChildResult each = run_child({KVT_TOOL_PATH, "render", d, "-o", d + "/out/", "-q"});
    ASSERT_EQ(each.exitCode, 0) << each.err;
    EXPECT_EQ(files_in(d + "/out"),
              (std::vector<std::string>{"solo.wav", "tune-2.wav", "tune.wav"}));
    const auto size = [&](const std::string& f) { return fs::file_size(d + "/out/" + f); };
    EXPECT_EQ(size("solo.wav"), size("tune.wav"));
    EXPECT_GT(size("tune-2.wav"), size("tune.wav"));  // the pattern-loop song is longer

    const ChildResult joined =
        run_child({KVT_TOOL_PATH, "render", d, "--join", "-o", d + "/all.wav", "-q"});
    ASSERT_EQ(joined.exitCode, 0) << joined.err;
    const uintmax_t header = 44;
    EXPECT_NEAR(double(fs::file_size(d + "/all.wav") - header),
                double(size("solo.wav") + size("tune.wav") + size("tune-2.wav") - 3 * header),
                4 * 44100 * 0.01);

    // A song whose file cannot be written is said and passed; the others are written.
    fs::remove_all(d + "/out");
    fs::create_directories(d + "/out/solo.wav");
    const ChildResult blocked = run_child({KVT_TOOL_PATH, "render", d, "-o", d + "/out/", "-q"});
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_NE(blocked.err.find("solo.wav: is a directory"), std::string::npos) << blocked.err;
    EXPECT_TRUE(fs::is_regular_file(d + "/out/tune.wav"));
    EXPECT_TRUE(fs::is_regular_file(d + "/out/tune-2.wav"));

    const ChildResult refused = run_child({KVT_TOOL_PATH, "render", d, "-o", d + "/one.wav"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("3 songs need a directory (-o DIR/) or --join"), std::string::npos);
}

}  // namespace
}  // namespace kvt::test

namespace kvt::tool {
namespace {

TEST(SongEnd, AWrapFromTheLastPositionEndsASongStartedPartWay) {
    // Started at position 1 of 3: 1, 2, then round to 0, which was never played.
    SongEnd end(3);
    EXPECT_FALSE(end.row_read(1, 0, {0}));
    EXPECT_FALSE(end.row_read(2, 0, {0}));
    EXPECT_TRUE(end.row_read(0, 0, {0}));
    // A jump back from an earlier position to one not yet played goes on.
    SongEnd jump(3);
    EXPECT_FALSE(jump.row_read(1, 0, {0}));
    EXPECT_FALSE(jump.row_read(0, 0, {0}));
    EXPECT_TRUE(jump.row_read(1, 0, {0}));
    // After restart() the places played before are new again.
    jump.restart();
    EXPECT_FALSE(jump.row_read(1, 0, {0}));
}

}  // namespace
}  // namespace kvt::tool
