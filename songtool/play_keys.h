// play_keys.h - the keys of kvt play, read from the machine's keyboard.
#ifndef KVT_SONGTOOL_PLAY_KEYS_H
#define KVT_SONGTOOL_PLAY_KEYS_H

#include "virtualpc/virtual_pc.h"

namespace kvt::tool {

enum class Key {
    None,
    Quit,
    VolumeDown,
    VolumeUp,
    PreviousOrder,
    NextOrder,
    Restart,
    PreviousSong,
    NextSong,
    Pause,
    Help
};

// The keys as the h key and --help list them.
extern const char* const kPlayKeys;

// The next key if one is there: letters, Esc, and the terminal's sequences for the arrows and
// Page Up and Down. Esc by itself quits; a sequence not known is no key.
Key read_key(VirtualPc& pc);

}  // namespace kvt::tool

#endif
