// terminal_display.h - where kvt play draws its status line: the terminal, redrawn in place.
//
// The line goes to standard output when that is a terminal, otherwise to the process's
// terminal (/dev/tty) if it has one, so that messages on standard error and a redirected
// standard output never mix with it. Its width is asked of the terminal at every redraw, so
// a resized window is followed at the next redraw.
#ifndef KVT_SONGTOOL_TERMINAL_DISPLAY_H
#define KVT_SONGTOOL_TERMINAL_DISPLAY_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace kvt::tool {

class TerminalDisplay {
  public:
    // The display on the terminal, or null when the process has none.
    static std::unique_ptr<TerminalDisplay> open();
    ~TerminalDisplay();
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    // The terminal's width in columns now (80 when it does not say).
    size_t columns() const;
    // Draws `compose(columns())` over the line drawn before.
    void draw(const std::function<std::string(size_t columns)>& compose);
    // Takes the status line away, so that other text can be written where it was.
    void clear();
    // Writes whole lines above the status line (it is drawn again at the next draw()).
    void print(const std::string& lines);
    // Ends the status line where it is, leaving it on the screen.
    void finish();

  private:
    TerminalDisplay(int fd, bool owned) : fd_(fd), owned_(owned) {}
    void write_all(const std::string& text) const;

    int fd_;
    bool owned_;
    bool drawn_ = false;
};

}  // namespace kvt::tool

#endif
