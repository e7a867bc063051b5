// job_control_test.cpp - Ctrl-Z while a song plays in a terminal, then the job resumed: the
// terminal has its own settings while the program is stopped, raw mode again once it runs,
// and a key acts at once, without Enter; the sound device, stopped with the process, is kept.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/seed_songs.h"
#include "tests/robustness/child_process.h"
#include "tests/support/scratch_dir.h"

namespace kvt::test {
namespace {

struct Program {
    const char* name;
    std::vector<std::string> argv;  // SONG: a song file
    const char* playing;            // printed once the song plays
    const char* quit;               // the key that ends it
};

const Program kPrograms[] = {
    {"demo", {KVT_DEMO}, "press a key", " "},
    {"kvt_play", {KVT_TOOL, "play", "SONG"}, "row", "q"},
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

bool raw(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO)) == 0;
}

class StopAndResume : public ::testing::TestWithParam<Program> {};

TEST_P(StopAndResume, TheTerminalIsItsOwnWhileStoppedAndRawAgainOnResume) {
    const Program& program = GetParam();
    ScratchDir dir;
    const auto song = dir.write("song.kvt", fuzz::seed_images()[1].bytes);
    std::vector<std::string> argv;
    for (const std::string& a : program.argv) argv.push_back(a == "SONG" ? song.string() : a);

    PtyChild child(PtyChild::AsJob{}, argv, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(child.wait_for_output(program.playing, 20)) << child.output();
    ASSERT_TRUE(child.wait_for_settings(raw, 10)) << "the terminal never went raw";

    // Twice, as a user might: Ctrl-Z typed, then the job continued as fg does.
    for (int round = 0; round < 2; ++round) {
        child.send("\x1a");
        ASSERT_TRUE(child.wait_until_stopped(10)) << "round " << round << ": not stopped";
        EXPECT_TRUE(same_terminal_mode(child.settings(), child.initial_settings()))
            << "round " << round << ": the stopped program left the terminal raw";
        // Stopped for longer than a sound device may stay silent before it counts as gone.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        // The shell takes the terminal with its own settings, then hands it back with fg.
        child.set_settings(child.initial_settings());
        child.kill_job(SIGCONT);
        EXPECT_TRUE(child.wait_for_settings(raw, 10))
            << "round " << round << ": raw mode did not come back";
    }

    child.send(program.quit);
    const ChildResult r = child.wait(20);
    EXPECT_FALSE(r.timedOut) << "the key did not act without Enter";
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(same_terminal_mode(child.settings(), child.initial_settings()))
        << "the terminal was left in another mode";
    EXPECT_EQ(r.out.find("sound device stopped"), std::string::npos)
        << "the stop was taken for a sound device that went away";
}

INSTANTIATE_TEST_SUITE_P(EveryPlayer, StopAndResume, ::testing::ValuesIn(kPrograms),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kvt::test
