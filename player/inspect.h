// inspect.h - what a tool may read of the player while it plays: the song position, the
// values each channel hands to the card, the timer's running interval, and the rules the
// state keeps. Read only; the layout of the work area stays the player's own.
//
// Every function reads the work area of the latest player_init. A tool learns that a tick
// happened from its host: the player runs each tick through host_run_on_stack, and the hosted
// host layer tells the attached machine's observer (Machine::on_tick, host/hosted/machine.h).
#ifndef KVT_PLAYER_INSPECT_H
#define KVT_PLAYER_INSPECT_H

#include <cstdint>

namespace kvt::inspect {

struct Position {
    uint32_t order;     // order position now playing
    uint32_t row;       // row now playing
    bool rowTick;       // the latest tick read a row
    uint32_t orders;    // the song's order count
    uint32_t channels;  // the song's channel count
    uint8_t speed;      // ticks per row
    uint32_t tempo;     // the tempo the tick length stands for; 0 before the song starts
};
Position position();

// One channel, as the tick left it for the card update that follows.
struct Channel {
    uint16_t frequency;   // card frequency-control value
    uint16_t volume;      // card volume
    uint8_t pan;          // card pan position 0..15
    int32_t startOffset;  // restart requested at this offset into the sample; -1 = none
    uint8_t stopVoice;    // 1: the voice is stopped and silenced first
    uint8_t loopCount;    // pattern-loop repeats still to come
};
Channel channel(uint32_t c);

// Timer counts from the interrupt that has just run to the next one.
uint32_t timer_period();
// Whether that next interrupt computes a tick: a tick longer than the longest interval the
// caller allows is split, and only the interrupt that ends its last piece computes it.
bool tick_at_next_interrupt();

}  // namespace kvt::inspect

#endif
