// child_process.cpp - child processes with pipes or a pseudo-terminal, for the fault tests.
#include "tests/robustness/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kvt::test {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings' own buffers, so the vector passed in must outlive the result
// and stay unchanged. The null pointer at the end is how execv finds the end of the list.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// In the child, after fork: the environment, then the program.
[[noreturn]] void exec_child(const std::vector<std::string>& argv,
                             const std::vector<std::string>& setEnv,
                             const std::vector<std::string>& unsetEnv) {
    // Names are removed first, so one that stands in both lists ends up set.
    for (const std::string& name : unsetEnv) unsetenv(name.c_str());
    for (const std::string& entry : setEnv) {
        // The split is at the first '=', so a value may hold more of them: "A=b=c" sets A to
        // "b=c".
        const size_t eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    // No core file from SIGQUIT or a crash: a test leaves nothing behind.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // Signals as a shell leaves them to a command: none ignored, none blocked.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
    // Ignored signals and the signal mask both survive execv. run_child leaves SIGPIPE ignored in
    // the test process, and later children would inherit that without the reset.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> args = c_strings(argv);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process; 127 is what a shell gives for a command it cannot find.
    _exit(127);
}

// The field that does not apply keeps its default: exit code 3 gives exitCode 3 and signal 0, an
// end by SIGKILL gives exitCode -1 and signal 9.
void fill_status(int status, ChildResult& result) {
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // If the child kept in[1], it would hold its own standard input open and never read an end
        // of file there.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (options.fileSizeLimit) {
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            // As `ulimit -f` sets it: SIGXFSZ keeps its default action, which would end the
            // program unless the program itself ignores it.
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        exec_child(argv, options.setEnv, options.unsetEnv);
    }
    // While the parent held a write end itself, read would never report the end of that output and
    // the loop below would run to its deadline.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A child may end without reading its input; the write then fails instead of killing the test
    // process.
    signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty()) {
        ssize_t ignored = write(in[1], options.input.data(), options.input.size());
        (void)ignored;
    }
    close(in[1]);

    ChildResult result;
    const auto deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    // Both pipes are served in one loop, so a child that fills one while the other is silent is
    // not blocked. The loop ends when both have reached end of file.
    while (open_pipes > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe can report POLLHUP without POLLIN; the read then returns 0 and the
            // pipe is counted as done.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the entry stays in place and the indexes
                // still match sinks.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (const pollfd& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    fill_status(status, result);
    return result;
}

PtyChild::PtyChild(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv) {
    start(argv, setEnv, false);
}

PtyChild::PtyChild(AsJob, const std::vector<std::string>& argv,
                   const std::vector<std::string>& setEnv) {
    start(argv, setEnv, true);
}

// pid_ is the program itself, or with as_job the session leader, whose own child is the program.
void PtyChild::start(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv,
                     bool as_job) {
    // The kernel's settings for a new terminal are those a shell leaves: line editing, echo,
    // Ctrl-C as the interrupt key.
    winsize size{24, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
    tcgetattr(slave_, &initial_);
    pid_ = fork();
    if (pid_ != 0) return;
    close(master_);
    const int slave = dup(slave_);
    close(slave_);
    login_tty(slave);
    if (!as_job) exec_child(argv, setEnv, {});
    // The session leader, as a shell: it hands the terminal to the job and waits for it.
    signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
        // Job and leader both set the group and the foreground, since either may run first.
        // SIGTTOU is ignored meanwhile because tcsetpgrp from a background group raises it.
        setpgid(0, 0);
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
        exec_child(argv, setEnv, {});
    }
    setpgid(job, job);
    tcsetpgrp(0, job);
    int status = 0;
    // Without WUNTRACED this returns only when the job ends, so a stopped job keeps the leader
    // waiting.
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    // The leader ends the way its job did, by the same signal or exit code, so wait() reports the
    // program's fate.
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        ::kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

void PtyChild::kill_job(int signal) {
    const pid_t job = tcgetpgrp(master_);
    if (job > 0) ::kill(-job, signal);
}

bool PtyChild::wait_until_stopped(int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // The job made itself a group leader, so the foreground group's number is also the
        // program's process id.
        const pid_t job = tcgetpgrp(master_);
        std::ifstream stat("/proc/" + std::to_string(job) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The name in parentheses may itself contain ')', so the last one counts. The state letter
        // stands two characters on: in "12 (demo) T" it is the T.
        const size_t name_end = line.rfind(')');
        if (name_end != std::string::npos && name_end + 2 < line.size() &&
            line[name_end + 2] == 'T') {
            return true;
        }
        if (Clock::now() >= deadline) return false;
        drain(20);
    }
}

PtyChild::~PtyChild() {
    // wait() sets pid_ to -1 once the child is reaped, so a number that may belong to another
    // process by now gets no signal.
    if (pid_ > 0) {
        kill_job(SIGKILL);  // a job's program, which the session leader's end would leave
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
}

void PtyChild::drain(int milliseconds) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, milliseconds) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<size_t>(n));
}

bool PtyChild::wait_for_output(const std::string& text, int seconds) {
    return wait_for_output_after(0, text, seconds);
}

bool PtyChild::wait_for_output_after(size_t from, const std::string& text, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    // The search covers the collected output, so text split between two reads is still found.
    while (output_.find(text, from) == std::string::npos) {
        if (Clock::now() >= deadline) return false;
        drain(50);
    }
    return true;
}

void PtyChild::send(const std::string& keys) {
    ssize_t ignored = write(master_, keys.data(), keys.size());
    (void)ignored;
}

void PtyChild::resize(unsigned short columns, unsigned short rows) {
    const winsize size{rows, columns, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
}

void PtyChild::kill(int signal) {
    ::kill(pid_, signal);
}

bool PtyChild::wait_for_settings(const std::function<bool(const termios&)>& wanted, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!wanted(settings())) {
        if (Clock::now() >= deadline) return false;
        drain(20);
    }
    return true;
}

ChildResult PtyChild::wait(int seconds) {
    ChildResult result;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill_job(SIGKILL);
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            result.timedOut = true;
            break;
        }
        drain(20);  // a child blocked on a full terminal would never end
    }
    pid_ = -1;
    drain(0);
    fill_status(status, result);
    // Standard output and error share the terminal, so both are in out and err stays empty.
    result.out = output_;
    return result;
}

termios PtyChild::settings() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

void PtyChild::set_settings(const termios& settings) {
    tcsetattr(slave_, TCSANOW, &settings);
}

bool same_terminal_mode(const termios& a, const termios& b) {
    // Of the control characters only VMIN and VTIME count, which govern reads when ICANON is off.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace kvt::test
