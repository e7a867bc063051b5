// flow_effects.h - the row handlers of the effects that steer the sequencer: position jump
// (B), pattern break (D), pattern loop (E6x), pattern delay (EEx) and speed/tempo (F).
//
// Each writes the shared jump variables at once; several on one row act in ascending channel
// order, the last write counting, and the sequencer takes the result at the next row
// boundary. Their tick handlers are empty.
#ifndef KVT_PLAYER_FLOW_EFFECTS_H
#define KVT_PLAYER_FLOW_EFFECTS_H

#include "player/work_area.h"

namespace kvt {

// Bxx: jumpOrder := xx, jumpRow := 0.
void position_jump_row(ChannelState& channel);
// Dxy: jump to row 10x + y of the next order position, or of a jump already pending.
void pattern_break_row(ChannelState& channel);
// E6x: x = 0 marks the loop row; x > 0 plays the section from it x + 1 times in all.
void pattern_loop_row(ChannelState& channel);
// EEx: the current row is held x more times.
void pattern_delay_row(ChannelState& channel);
// Fxx: 0 nothing, 1..31 speed, 32..255 tempo (tickLength).
void set_speed_tempo_row(ChannelState& channel);

}  // namespace kvt

#endif
