// job_control.cpp - the stop and resume handlers.
#include "console/job_control.h"

#include <signal.h>
#include <unistd.h>

namespace kvt {
namespace {

constexpr int kStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Written by the main thread with the handlers' signals blocked; read only by the handlers.
volatile sig_atomic_t haveTerminal = 0;
int terminalFd = -1;
termios ownSettings;
termios rawSettings;
bool installed = false;

// A process in the background that changes the terminal's settings is itself stopped by
// SIGTTOU: only the foreground touches them.
bool in_foreground() {
    return tcgetpgrp(terminalFd) == getpgrp();
}

void set_raw_if_foreground() {
    if (haveTerminal && in_foreground()) tcsetattr(terminalFd, TCSANOW, &rawSettings);
}

void on_continue(int) {
    set_raw_if_foreground();
}

void install(int sig, void (*handler)(int));

void on_stop(int sig) {
    if (haveTerminal && in_foreground()) tcsetattr(terminalFd, TCSADRAIN, &ownSettings);
    // The stop itself is the default action, taken once the signal is no longer blocked; the
    // process goes on from here when it is continued.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    install(sig, on_stop);
    set_raw_if_foreground();
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int other : kStops) sigaddset(&sa.sa_mask, other);
    sigaddset(&sa.sa_mask, SIGCONT);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

// Blocks the handlers' signals while the settings change under them.
class HandlersHeld {
  public:
    HandlersHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kStops) sigaddset(&set, sig);
        sigaddset(&set, SIGCONT);
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~HandlersHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    HandlersHeld(const HandlersHeld&) = delete;
    HandlersHeld& operator=(const HandlersHeld&) = delete;

  private:
    sigset_t saved_;
};

}  // namespace

void job_control_terminal(int fd, const termios* own, const termios* raw) {
    HandlersHeld held;
    if (!installed) {
        installed = true;
        for (int sig : kStops) install(sig, on_stop);
        install(SIGCONT, on_continue);
    }
    haveTerminal = 0;
    if (own == nullptr || raw == nullptr) return;
    terminalFd = fd;
    ownSettings = *own;
    rawSettings = *raw;
    haveTerminal = 1;
}

}  // namespace kvt
