// channel_output.h - the last step of every channel's tick: master and global volume,
// fade-out, the volume and panning envelopes and the auto-vibrato, and the three card values
// (gusVolume, gusPan, gusFrequency) that the voice programming writes at the next tick.
#ifndef KVT_PLAYER_CHANNEL_OUTPUT_H
#define KVT_PLAYER_CHANNEL_OUTPUT_H

#include <stdint.h>

#include "player/module_image.h"
#include "player/work_area.h"

namespace kvt {

// Runs after the channel's tick handlers: turns tickVolume (0..64) into the final volume
// (0..128), moves tickPanning by the panning envelope and tickPeriod by the auto-vibrato, and
// stores the card values. A channel without an instrument record gets no volume chain, no
// envelopes and no auto-vibrato, only the card values.
void compute_channel_output(ChannelState& channel);

// One tick of an envelope at position (point, tick): gives the envelope's value there and
// moves the position on (loop, sustain while keyOn, hold at the last point).
int32_t envelope_step(Envelope envelope, uint32_t& point, uint16_t& tick, uint8_t keyOn);

}  // namespace kvt

#endif
