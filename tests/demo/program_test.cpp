// program_test.cpp - kvtdemo as a user runs it from a pipe: the three texts byte for byte,
// one key, exit code 0, with the card and without it, whatever ULTRASND says.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Runs the demo program once for each case in a table and holds its whole standard output and exit
// code to the same expected text. run_demo() forks a child whose input and output are pipes, sends
// the keys, reads until the output ends and then collects the status. The child gets just the
// environment listed in the case, so a ULTRASND set on the host cannot affect the result.
const std::string kExpectedOutput =
    "KVTDEMO - the KVT player for the Gravis UltraSound - made by Ardent Team\n\r\r"
    "\r\nplaying... press a key to continue..."
    "\r\nthanks for listening to the COPPER LANTERN tune by VEX / Ardent Team\r\n";

struct DemoRun {
    std::string output;
    // The raw wait status, not the exit code; it has to pass WIFEXITED before WEXITSTATUS means
    // anything.
    int status = -1;
};

// Runs the program with the given arguments and environment, its standard input a pipe
// that carries `keys` and then ends.
DemoRun run_demo(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& keys) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // If the child kept this write end, its own input would never end, and the case without
        // keys would hang.
        close(in[1]);
        close(out[0]);
        std::vector<char*> argv{const_cast<char*>(KVT_DEMO_PROGRAM)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(KVT_DEMO_PROGRAM, argv.data(), envp.data());
        // Reached only when execve fails; _exit leaves without running the test process's exit
        // handlers in the child.
        _exit(127);
    }
    close(in[0]);
    // The parent's copy must go too, or the read loop below would never see the end of the output.
    close(out[1]);
    if (!keys.empty() && write(in[1], keys.data(), keys.size()) < 0)
        ADD_FAILURE() << "cannot write the key";
    close(in[1]);
    DemoRun run;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<size_t>(n));
    close(out[0]);
    // Waiting comes after the output is drained, since a child blocked on a full pipe could not
    // exit.
    waitpid(pid, &run.status, 0);
    return run;
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string keys;
};

TEST(DemoProgram, PrintsItsTextsWaitsForOneKeyAndExitsWithZero) {
    const Case cases[] = {
        {"card, no ULTRASND (the machine names its card)", {"--no-sound"}, {}, "k"},
        {"card on port 240, ULTRASND naming it",
         {"--no-sound", "--card-port", "240"},
         {"ULTRASND=240,1,1,5,5"},
         "k"},
        {"card, ULTRASND of another form", {"--no-sound"}, {"ULTRASND=gravis"}, "k"},
        {"no card, no ULTRASND", {"--no-card", "--no-sound"}, {}, "k"},
        {"no card, ULTRASND of another form", {"--no-card", "--no-sound"}, {"ULTRASND=,,,"}, "k"},
        {"no card, end of input counts as the key", {"--no-card", "--no-sound"}, {}, ""},
        {"several keys: only one is waited for", {"--no-sound"}, {}, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DemoRun run = run_demo(c.args, c.env, c.keys);
        ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        EXPECT_EQ(run.output, kExpectedOutput);
    }
}

}  // namespace
