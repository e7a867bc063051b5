// keyboard.h - keys for the machine's BIOS key service, from a terminal or from a pipe.
//
// From a terminal: the terminal is put in raw mode (no line buffering, no echo; Ctrl-C
// still interrupts) the first time a key is looked for, and put back by restore(), by the
// destructor and by the signal handlers of process_cleanup.h; across a stop and a resume it
// goes back and forth as job_control.h says. From a pipe or a file: every
// byte is a key, and the end of the input counts as a key, every time it is asked for, so a
// program that waits for a key never hangs on a closed input.
#ifndef KVT_CONSOLE_KEYBOARD_H
#define KVT_CONSOLE_KEYBOARD_H

#include <termios.h>

#include <cstdint>
#include <optional>

namespace kvt {

class Keyboard {
  public:
    explicit Keyboard(int fd = 0);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // The next key if one is there, without waiting. The end of a pipe gives 0.
    std::optional<uint8_t> poll();
    // Waits at most `milliseconds` for a key to be there (it is not taken).
    void wait(int milliseconds);
    // Puts a terminal back as it was found. Safe to call at any time, more than once.
    void restore();

  private:
    void enter_raw();

    int fd_;
    bool terminal_;
    bool raw_ = false;
    bool ended_ = false;
    termios saved_{};
};

}  // namespace kvt

#endif
