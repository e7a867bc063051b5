// play_keys.cpp - bytes from the keyboard to kvt play's keys.
#include "songtool/play_keys.h"

namespace kvt::tool {

// Turns keyboard bytes into play commands, one Key a call, and holds the help text that lists
// them. read_key polls a byte and maps it directly; byte 27 goes on to read_escape, which polls up
// to three more from the same VirtualPc. Nothing is kept between calls, so a sequence is read
// whole in one call or given up. The help text is separate from the switches and has to be changed
// with them.
const char* const kPlayKeys =
    "  space    pause and go on\n"
    "  q, Esc   quit\n"
    "  -, +     volume down, up (also down, up)\n"
    "  p, n     previous, next order position (also left, right)\n"
    "  r        the song from its start again\n"
    "  <, >     previous, next song (also Page Up, Page Down)\n"
    "  h        these keys\n";

namespace {

// The keys after ESC [ : the arrows, and Page Up and Down (ESC [ 5 ~ and ESC [ 6 ~).
Key read_escape(VirtualPc& pc) {
    const std::optional<uint8_t> b = pc.poll_key();
    if (!b) return Key::Quit;  // Esc by itself
    // The byte is used up even when it starts no sequence: ESC followed by q gives None, not Quit.
    if (*b != '[') return Key::None;
    const std::optional<uint8_t> c = pc.poll_key();
    if (!c) return Key::None;
    switch (*c) {
        case 'A':
            return Key::VolumeUp;
        case 'B':
            return Key::VolumeDown;
        case 'C':
            return Key::NextOrder;
        case 'D':
            return Key::PreviousOrder;
        case '5':
        case '6': {
            // The closing ~ has to be taken here, or the next read_key would get it as a key of
            // its own.
            const std::optional<uint8_t> tilde = pc.poll_key();
            if (!tilde || *tilde != '~') return Key::None;
            return *c == '5' ? Key::PreviousSong : Key::NextSong;
        }
        default:
            return Key::None;
    }
}

}  // namespace

Key read_key(VirtualPc& pc) {
    const std::optional<uint8_t> k = pc.poll_key();
    if (!k || *k == 0) return Key::None;  // 0: the end of a piped input
    switch (*k) {
        case 'q':
        case 'Q':
            return Key::Quit;
        // On a US layout - and _ share a key, as do + and =, so Shift makes no difference.
        case '-':
        case '_':
            return Key::VolumeDown;
        case '+':
        case '=':
            return Key::VolumeUp;
        case 'p':
        case 'P':
        case ',':
            return Key::PreviousOrder;
        case 'n':
        case 'N':
        case '.':
            return Key::NextOrder;
        case 'r':
        case 'R':
            return Key::Restart;
        // Here Shift matters: on a US layout these are the shifted comma and full stop, which step
        // by order position instead.
        case '<':
            return Key::PreviousSong;
        case '>':
            return Key::NextSong;
        case ' ':
            return Key::Pause;
        case 'h':
        case 'H':
        case '?':
            return Key::Help;
        case 27:
            return read_escape(pc);
        default:
            return Key::None;
    }
}

}  // namespace kvt::tool
