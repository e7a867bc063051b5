// child_process.h - runs one of our programs in a child process, the way a user or a script
// would, and collects what it did: for the tests of faults the programs must survive.
#ifndef KVT_TESTS_ROBUSTNESS_CHILD_PROCESS_H
#define KVT_TESTS_ROBUSTNESS_CHILD_PROCESS_H

#include <sys/resource.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvt::test {

struct ChildOptions {
    std::string input;                    // written to standard input, which is then closed
    std::vector<std::string> setEnv;      // NAME=value added to the environment
    std::vector<std::string> unsetEnv;    // names removed from it
    std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it
    int timeoutSeconds = 30;              // then the child is killed (and timedOut set)
};

struct ChildResult {
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it
    bool timedOut = false;
    std::string out, err;
};

// Runs argv[0] (a path) with the arguments; standard output and error are collected.
ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

// A child on a pseudo-terminal, as when a user runs a program in a terminal window.
class PtyChild {
  public:
    // Starts the program with the terminal in the usual cooked mode, with echo.
    PtyChild(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv = {});
    // A child as a job of a shell: the program runs in a process group of its own, the
    // terminal's foreground, under a session leader that waits for it, so that it can be
    // stopped by Ctrl-Z (a program alone in its session would not be: the kernel does not
    // stop an orphaned process group).
    struct AsJob {};
    PtyChild(AsJob, const std::vector<std::string>& argv,
             const std::vector<std::string>& setEnv = {});
    ~PtyChild();
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    // Reads the terminal's output until it contains `text` or `seconds` pass; gives whether
    // the text came. Everything read so far is in output().
    bool wait_for_output(const std::string& text, int seconds);
    // The same, for text that comes after the first `from` characters of the output.
    bool wait_for_output_after(size_t from, const std::string& text, int seconds);
    const std::string& output() const { return output_; }
    void send(const std::string& keys);
    // Resizes the terminal, as a user resizing the window (the child gets SIGWINCH).
    void resize(unsigned short columns, unsigned short rows);
    void kill(int signal);
    // For a child started as a job: sends `signal` to its process group.
    void kill_job(int signal);
    // Waits, reading the output meanwhile, until the job is stopped by a signal; gives
    // whether it was within `seconds`.
    bool wait_until_stopped(int seconds);
    // The same, until the terminal's settings satisfy `wanted`.
    bool wait_for_settings(const std::function<bool(const termios&)>& wanted, int seconds);
    // Waits for the end (killing the child after `seconds`) and gives how it ended.
    ChildResult wait(int seconds);
    // The terminal's settings now, and as they were when the child was started.
    termios settings() const;
    const termios& initial_settings() const { return initial_; }
    // Sets the terminal, as a shell does with its own settings while a job is stopped.
    void set_settings(const termios& settings);

  private:
    void start(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv,
               bool as_job);
    void drain(int milliseconds);

    int master_ = -1;
    int slave_ = -1;  // kept open, so the terminal's settings can be read after the child ends
    int pid_ = -1;
    termios initial_{};
    std::string output_;
};

// Whether two terminal settings agree in everything a program might change.
bool same_terminal_mode(const termios& a, const termios& b);

}  // namespace kvt::test

#endif
