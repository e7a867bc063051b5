// signal_cleanup_test.cpp - a signal that ends the program while an output is being written
// removes its temporary file and leaves the old output; the process ends by that signal. A
// file-size limit is a write error that names the reason, not a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "files/atomic_output.h"
#include "files/file_error.h"
#include "tests/robustness/scratch_dir.h"

namespace kvt::files {
namespace {

using test::ScratchDir;

// Runs `body` in a child process and gives its wait status.
int in_child(const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(SignalCleanup, EachEndingSignalRemovesTheTemporaryFileAndEndsByItself) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        ScratchDir dir;
        const auto out = dir.path() / "out.kvt";
        std::ofstream(out) << "old";
        const int status = in_child([&] {
            AtomicOutput o(out.string());
            o.write("partial", 7);
            raise(sig);
            _exit(99);  // the signal was caught and the program went on
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(dir.entries(), std::set<std::string>{"out.kvt"});
        std::ifstream in(out);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    }
}

TEST(SignalCleanup, AFileSizeLimitIsAWriteErrorNamingTheReason) {
    ScratchDir dir;
    const auto out = dir.path() / "out.wav";
    const int status = in_child([&] {
        // SIGXFSZ as the test started with it (its default, which ends the process), unless an
        // earlier output of this process has already set it aside.
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            AtomicOutput o(out.string());
            const std::string block(4000, 'x');
            o.write(block.data(), block.size());
            _exit(2);
        } catch (const FileError& e) {
            const bool named =
                std::string(e.what()) == out.string() + ": cannot write: File too large";
            _exit(named ? 1 : 3);
        }
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "2: the write passed the limit; 3: another message";
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace kvt::files
