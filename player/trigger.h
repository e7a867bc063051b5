// trigger.h - the note trigger: turns one channel's note and instrument into channel state,
// and the note delay (EDx) that runs it again later in the row.
#ifndef KVT_PLAYER_TRIGGER_H
#define KVT_PLAYER_TRIGGER_H

#include "player/work_area.h"

namespace kvt {

// Applies the event fields of PlayerState (eventNote, eventInstrument, the whole eventVolume,
// eventEffect, eventParam, delayedTrigger) to `channel`: key-off, instrument number, sample
// choice, card addresses and voice requests, pitch, start offset, default volume and panning,
// and the restart of envelopes, fade-out and auto-vibrato. A slide only sets portaTarget.
// Callers set delayedTrigger first (0 from a row, 1 from the note delay).
void trigger_note(ChannelState& channel);

// EDx row handler: stores the tick at which the note is to start.
void note_delay_row(ChannelState& channel);

// EDx tick handler: on a later tick whose tickCounter equals effectTick, replays the
// channel's delayedNote with its current instrument number, keeping volume and panning.
void note_delay_tick(ChannelState& channel);

}  // namespace kvt

#endif
