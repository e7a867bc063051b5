// kvt play's status line: it fits the terminal, redraws in place, and says what plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songtool/status_line.h"
#include "tests/robustness/child_process.h"
#include "tests/robustness/scratch_dir.h"
#include "tests/songtool/test_songs.h"
#include "tests/songtool/tool_runner.h"

namespace kvt::tool {
namespace {

StatusFields busy_song(uint32_t channels, const std::string& title) {
    StatusFields f;
    f.title = title;
    f.song = 12;
    f.songs = 140;
    f.order = 113;
    f.orderCount = 128;
    f.row = 255;
    f.pattern = 254;
    f.seconds = 3599;
    f.totalSeconds = 4000;
    f.speed = 31;
    f.tempo = 255;
    f.sync = 255;
    f.volume = 64;
    f.paused = true;
    f.meters.assign(channels, '#');
    return f;
}

TEST(StatusLine, NeverReachesTheLastColumn) {
    for (const uint32_t channels : {1u, 8u, 16u, 32u}) {
        for (const size_t columns : {0ul, 1ul, 20ul, 40ul, 79ul, 80ul, 100ul, 132ul, 300ul}) {
            const std::string line =
                compose_status(busy_song(channels, std::string(60, 't')), columns);
            EXPECT_LE(line.size(), columns > 0 ? columns - 1 : 0)
                << channels << " channels, " << columns << " columns: " << line;
        }
    }
}

TEST(StatusLine, MetersShrinkThenGiveWayBeforeTheFactsDo) {
    StatusFields f = busy_song(32, "Title of the song");
    f.paused = false;
    f.songs = 1;
    f.meters = std::string(16, ' ') + "#" + std::string(15, '.');
    const std::string wide = compose_status(f, 200);
    EXPECT_NE(wide.find("Title of the song"), std::string::npos) << wide;
    EXPECT_NE(wide.find("[" + f.meters + "]"), std::string::npos) << wide;
    // At 80 columns the 32 meters are merged; the loud channel still shows in its group.
    const std::string narrow = compose_status(f, 80);
    const size_t open = narrow.find('[');
    ASSERT_NE(open, std::string::npos) << narrow;
    const std::string merged = narrow.substr(open + 1, narrow.size() - open - 2);
    EXPECT_LT(merged.size(), 32u);
    EXPECT_EQ(merged.find_first_not_of(" .#"), std::string::npos) << merged;
    EXPECT_EQ(std::count(merged.begin(), merged.end(), '#'), 1) << merged;
    // Narrower, the meters go before the time, position and volume do.
    const std::string tight = compose_status(f, 75);
    EXPECT_EQ(tight.find('['), std::string::npos) << tight;
    for (const char* fact :
         {"59:59/1:06:40", "ord 113/128 row 255 pat 254", "spd 31 bpm 255", "sync 255", "vol 64"})
        EXPECT_NE(tight.find(fact), std::string::npos) << fact << " in " << tight;
}

TEST(StatusLine, Clock) {
    EXPECT_EQ(clock_text(0), "0:00");
    EXPECT_EQ(clock_text(61.9), "1:01");
    EXPECT_EQ(clock_text(3600), "1:00:00");
}

// The status lines drawn in a terminal's output from `from` on (each redraw erases the line
// first), and whether anything else moved the cursor to a new line.
std::vector<std::string> status_lines(const std::string& output, size_t from = 0) {
    std::vector<std::string> lines;
    for (size_t at = output.find("\r\x1b[K", from); at != std::string::npos;
         at = output.find("\r\x1b[K", at)) {
        at += 4;
        const size_t end = output.find_first_of("\r\n", at);
        if (end == std::string::npos) break;  // still being written
        if (end > at) lines.push_back(output.substr(at, end - at));
    }
    return lines;
}

// A 32-channel song played on an 80-column terminal: every redraw goes back over the same
// line, which never reaches the last column.
TEST(PlayDisplay, ThirtyTwoChannelsFitEightyColumnsWithoutScrolling) {
    const test::ScratchDir dir;
    const std::string song = dir.write("wide.kvt", test::small_song(false, 32));
    test::PtyChild child({KVT_TOOL_PATH, "play", "--no-sound", "--loop", "-t", "3", song});
    const test::ChildResult r = child.wait(60);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The song's name on a line of its own, then only the status line until the end.
    const size_t first = r.out.find('\n');
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.substr(0, first).find("wide.kvt"), std::string::npos);
    const std::string status = r.out.substr(first + 1);
    EXPECT_EQ(status.find('\n'), status.size() - 1) << "the status line scrolled";
    const std::vector<std::string> lines = status_lines(status);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_GT(lines.size(), 10u);
    EXPECT_NE(status.find("ord 0/2 row"), std::string::npos) << status;
    EXPECT_NE(status.find("/0:00 "), std::string::npos) << "total time: " << status;
}

TEST(PlayDisplay, FollowsAResizedWindow) {
    const test::ScratchDir dir;
    const std::string song = dir.write("wide.kvt", test::small_song(false, 32));
    test::PtyChild child({KVT_TOOL_PATH, "play", "--no-sound", "--loop", song});
    ASSERT_TRUE(child.wait_for_output("vol 64", 30)) << child.output();
    child.resize(40, 24);
    // The line being drawn as the window changed may still be a wide one; those after it
    // are not.
    const size_t resized = child.output().size();
    ASSERT_TRUE(child.wait_for_output_after(resized, "\r\x1b[K", 30));
    const size_t next = child.output().find("\r\x1b[K", resized) + 4;
    ASSERT_TRUE(child.wait_for_output_after(next + 200, "\r\x1b[K", 30));
    child.send("q");
    const test::ChildResult r = child.wait(30);
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> narrow = status_lines(r.out, next);
    ASSERT_GT(narrow.size(), 2u);
    for (const std::string& line : narrow) EXPECT_LE(line.size(), 39u) << line;
    EXPECT_NE(narrow.back().find("0:"), std::string::npos) << narrow.back();
}

}  // namespace
}  // namespace kvt::tool
