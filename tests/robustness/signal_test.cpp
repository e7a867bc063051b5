// signal_test.cpp - Ctrl-C or a terminating signal while a song plays in a terminal: the
// terminal is left as it was, a partial recording is removed, and the program ends with the
// signal's own exit status. The emulated card and the sound device end with the process.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "fuzz/seed_songs.h"
#include "tests/robustness/child_process.h"
#include "tests/robustness/scratch_dir.h"

namespace kvt::test {
namespace {

struct Program {
    const char* name;
    std::vector<std::string> argv;  // SONG: a song file; OUT: a recording
    const char* playing;            // printed once the song plays
};

const Program kPrograms[] = {
    {"demo", {KVT_DEMO}, "press a key"},
    {"demo_recording", {KVT_DEMO, "-o", "OUT"}, "press a key"},
    {"kvt_play", {KVT_TOOL, "play", "SONG"}, "row"},
};

struct Ending {
    const char* name;
    int signal;
    bool typed;  // Ctrl-C typed on the terminal rather than a signal sent
};

const Ending kEndings[] = {
    {"ctrl_c", SIGINT, true},  {"sigint", SIGINT, false},   {"sigterm", SIGTERM, false},
    {"sighup", SIGHUP, false}, {"sigquit", SIGQUIT, false}, {"sigpipe", SIGPIPE, false},
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}
void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class SignalWhilePlaying : public ::testing::TestWithParam<std::tuple<Program, Ending>> {};

TEST_P(SignalWhilePlaying, TerminalRestoredNothingLeftAndTheSignalsStatus) {
    const auto& [program, ending] = GetParam();
    ScratchDir dir;
    const auto song = dir.write("song.kvt", fuzz::seed_images()[1].bytes);
    const auto before = dir.entries();
    std::vector<std::string> argv;
    for (const std::string& a : program.argv) {
        argv.push_back(a == "SONG"  ? song.string()
                       : a == "OUT" ? (dir.path() / "rec.wav").string()
                                    : a);
    }

    PtyChild child(argv, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(child.wait_for_output(program.playing, 20)) << child.output();
    if (ending.typed) {
        child.send("\x03");
    } else {
        child.kill(ending.signal);
    }
    const ChildResult r = child.wait(20);
    const std::string tail = r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
    EXPECT_FALSE(r.timedOut) << "still running at: " << tail;
    EXPECT_EQ(r.signal, ending.signal) << "exit code " << r.exitCode << "; output ends: " << tail;
    EXPECT_TRUE(same_terminal_mode(child.settings(), child.initial_settings()))
        << "the terminal was left in another mode";
    EXPECT_EQ(dir.entries(), before) << "a partial recording was left behind";
}

std::string case_name(const ::testing::TestParamInfo<SignalWhilePlaying::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, SignalWhilePlaying,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kEndings)),
                         case_name);

}  // namespace
}  // namespace kvt::test
