// process_cleanup.cpp - signal handlers that restore the terminal and remove a partial file.
#include "console/process_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace kvt {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written by the main thread before the handlers can need them; read only by the handlers.
volatile sig_atomic_t haveFile = 0;
char filePath[4096];
volatile sig_atomic_t haveTerminal = 0;
int terminalFd = -1;
termios terminalSettings;
bool installed = false;

void on_signal(int sig) {
    if (haveTerminal) tcsetattr(terminalFd, TCSANOW, &terminalSettings);
    if (haveFile) unlink(filePath);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void cleanup_install_signal_handlers() {
    if (installed) return;
    installed = true;
    for (int sig : kSignals) {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        for (int other : kSignals) sigaddset(&sa.sa_mask, other);
        sigaction(sig, &sa, nullptr);
    }
}

void cleanup_remove_file_on_signal(const char* path) {
    haveFile = 0;
    if (path == nullptr || std::strlen(path) >= sizeof filePath) return;
    std::strcpy(filePath, path);
    haveFile = 1;
}

void cleanup_restore_terminal_on_signal(int fd, const termios* saved) {
    haveTerminal = 0;
    if (saved == nullptr) return;
    terminalFd = fd;
    terminalSettings = *saved;
    haveTerminal = 1;
}

}  // namespace kvt
