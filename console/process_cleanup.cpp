// process_cleanup.cpp - signal handlers that restore the terminal and remove unfinished files.
#include "console/process_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace kvt {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// A few outputs may be open at once (the tune generator writes two files in turn).
constexpr int kFileSlots = 4;

struct FileSlot {
    volatile sig_atomic_t used;
    int dirFd;
    char name[NAME_MAX + 1];
};

// Written by the main thread with the signals blocked; read only by the handlers.
FileSlot fileSlots[kFileSlots];
volatile sig_atomic_t haveTerminal = 0;
int terminalFd = -1;
termios terminalSettings;
bool installed = false;

sigset_t served_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    return set;
}

void on_signal(int sig) {
    if (haveTerminal) tcsetattr(terminalFd, TCSANOW, &terminalSettings);
    for (FileSlot& slot : fileSlots) {
        if (slot.used) unlinkat(slot.dirFd, slot.name, 0);
    }
    // Ends the process by the same signal: the default action, delivered as soon as the
    // handler unblocks it.
    signal(sig, SIG_DFL);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &self, nullptr);
}

}  // namespace

void cleanup_install_signal_handlers() {
    if (installed) return;
    installed = true;
    const sigset_t all = served_signals();
    for (int sig : kSignals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sa.sa_mask = all;
        sigaction(sig, &sa, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

CleanupSignalsBlocked::CleanupSignalsBlocked() {
    const sigset_t all = served_signals();
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

CleanupSignalsBlocked::~CleanupSignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int cleanup_remove_file_on_signal(int dirFd, const char* name) {
    if (std::strlen(name) > NAME_MAX) return -1;
    const CleanupSignalsBlocked blocked;
    for (int i = 0; i < kFileSlots; ++i) {
        FileSlot& slot = fileSlots[i];
        if (slot.used) continue;
        slot.dirFd = dirFd;
        std::strcpy(slot.name, name);
        slot.used = 1;
        return i;
    }
    return -1;
}

void cleanup_forget_file(int slot) {
    if (slot < 0 || slot >= kFileSlots) return;
    fileSlots[slot].used = 0;
}

void cleanup_restore_terminal_on_signal(int fd, const termios* saved) {
    haveTerminal = 0;
    if (saved == nullptr) return;
    terminalFd = fd;
    terminalSettings = *saved;
    haveTerminal = 1;
}

}  // namespace kvt
