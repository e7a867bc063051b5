// terminal_display.cpp - a terminal line redrawn with a carriage return and an erase to its end.
#include "songtool/terminal_display.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kvt::tool {
namespace {

// Back to the line's start and erase it (CSI K), so a shorter line leaves nothing behind.
constexpr const char* kEraseLine = "\r\x1b[K";

}  // namespace

std::unique_ptr<TerminalDisplay> TerminalDisplay::open() {
    if (isatty(STDOUT_FILENO))
        return std::unique_ptr<TerminalDisplay>(new TerminalDisplay(STDOUT_FILENO, false));
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::unique_ptr<TerminalDisplay>(new TerminalDisplay(fd, true));
}

TerminalDisplay::~TerminalDisplay() {
    if (owned_) ::close(fd_);
}

size_t TerminalDisplay::columns() const {
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void TerminalDisplay::draw(const std::function<std::string(size_t)>& compose) {
    write_all(kEraseLine + compose(columns()));
    drawn_ = true;
}

void TerminalDisplay::clear() {
    if (!drawn_) return;
    write_all(kEraseLine);
    drawn_ = false;
}

void TerminalDisplay::print(const std::string& lines) {
    clear();
    write_all(lines);
}

void TerminalDisplay::finish() {
    if (!drawn_) return;
    write_all("\n");
    drawn_ = false;
}

void TerminalDisplay::write_all(const std::string& text) const {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal that is gone takes nothing more
        done += static_cast<size_t>(n);
    }
}

}  // namespace kvt::tool
