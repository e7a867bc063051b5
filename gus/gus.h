// gus.h - the Gravis UltraSound driver: port discovery, reset, sample upload and the
// per-tick programming of the voices.
//
// Every operation reaches the card through the gf1::Port it is given (gus/gf1_port.h) and
// nothing else; a port whose base is 0 means no card, and then the operation touches no port
// and changes nothing, so the song advances silently. The driver keeps no state of its own:
// what it reads and what it reports goes through its arguments and results.
#ifndef KVT_GUS_GUS_H
#define KVT_GUS_GUS_H

#include <stdint.h>

#include "gus/gf1_port.h"

namespace kvt {

struct ChannelState;

// The base port named by the first "ULTRASND=2x0,..." string of the environment, 0x200 +
// 16 * x; 0 when there is none. Only the port field is read.
uint32_t gus_find_port();
// Resets the GF1 for `voices` voices (1..32; fewer than 14 count as 14): all 32 voices
// stopped at volume 0 with ramps stopped and ramp rate 0x3F, output on, mix control 0x08.
// Card memory is left alone. Gives the number of voices the card now mixes.
uint32_t gus_reset(gf1::Port card, uint32_t voices);
// Before play: reset for the song's `channels`, voice 0 selected, line input off (0x09).
// Gives the voices the card mixes, 0 without a card.
uint32_t gus_start(gf1::Port card, uint32_t channels);
// After play: reset with 14 voices; every voice silent, mix control 0x08. Gives the voices
// the card mixes, 0 without a card.
uint32_t gus_stop(gf1::Port card);
// Copies `length` bytes from `source` into card memory from address 0, in 16-byte chunks
// with interrupts disabled for each chunk; a remainder below 16 bytes is not written.
void gus_upload(gf1::Port card, const uint8_t* source, uint32_t length);
// Hands the channel values of the previous tick to the voices (channel i on voice i, for the
// first `count` channels): stops and silence ramps, loop and end addresses, restarts, pan,
// frequency and volume. Called by the timer interrupt once per tick before the sequencer.
// Clears stopVoice on used channels, loadAddresses and startOffset (to -1) on all; without a
// card the requests stay. `rampsNeverEnd` is the caller's note, kept from tick to tick, that
// the card's volume ramps have stopped ending: while it is set the driver does not wait for
// them (update_voices.cpp); it starts at 0. `voiceRequests` is the caller's note that a
// channel may have a request (stopVoice, loadAddresses, a startOffset other than -1): whoever
// makes one sets it, and the driver looks for requests only while it is set and clears it
// once none is left.
void gus_update_voices(gf1::Port card, ChannelState* channels, uint32_t count,
                       uint8_t& rampsNeverEnd, uint8_t& voiceRequests);

}  // namespace kvt

#endif
