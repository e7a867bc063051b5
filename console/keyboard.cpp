// keyboard.cpp - raw terminal input and keys from a pipe.
#include "console/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/job_control.h"
#include "console/process_cleanup.h"

namespace kvt {

Keyboard::Keyboard(int fd) : fd_(fd), terminal_(isatty(fd) != 0) {}

Keyboard::~Keyboard() {
    restore();
}

void Keyboard::enter_raw() {
    if (!terminal_ || raw_) return;
    if (tcgetattr(fd_, &saved_) != 0) {
        terminal_ = false;
        return;
    }
    cleanup_install_signal_handlers();
    cleanup_restore_terminal_on_signal(fd_, &saved_);
    termios raw = saved_;
    // Input only: output processing stays, so text printed meanwhile looks as it should, and
    // ISIG stays, so Ctrl-C still ends the program (the handlers put the terminal back).
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &raw);
    job_control_terminal(fd_, &saved_, &raw);
    raw_ = true;
}

void Keyboard::restore() {
    if (!raw_) return;
    job_control_terminal(fd_, nullptr, nullptr);
    tcsetattr(fd_, TCSANOW, &saved_);
    cleanup_restore_terminal_on_signal(fd_, nullptr);
    raw_ = false;
}

std::optional<uint8_t> Keyboard::poll() {
    if (ended_) return 0;
    enter_raw();
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) return std::nullopt;
    if (ready <= 0) return std::nullopt;
    unsigned char c = 0;
    const ssize_t n = ::read(fd_, &c, 1);
    if (n == 1) return c;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return std::nullopt;
    // End of input (or an input that cannot be read): counts as a key from now on.
    ended_ = true;
    return 0;
}

void Keyboard::wait(int milliseconds) {
    if (ended_) return;
    enter_raw();
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, milliseconds);
}

}  // namespace kvt
