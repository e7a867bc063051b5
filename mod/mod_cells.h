// mod_cells.h - one MOD pattern cell in the XM vocabulary, as a FastTracker-style player
// reads it: Amiga periods become notes, and effects whose memory or meaning differs from the
// XM's are rewritten so that the XM rules play what ProTracker plays.
#ifndef KVT_MOD_MOD_CELLS_H
#define KVT_MOD_MOD_CELLS_H

#include <cstdint>

#include "xm/pattern_convert.h"
#include "xm/xm_module.h"

namespace kvt::mod {

// What a cell lost on the way, by kind; each kind becomes one warning with its count.
using Losses = xm::Tally;

// The note (1..96) of an Amiga period: the nearest note of ProTracker's three octaves at
// finetune 0 and the octave on either side of them, placed as FastTracker places them
// (period 428, ProTracker's C-2, is note 49).
// Periods beyond the table's ends go to the nearest end and count as a loss. 0 gives 0.
uint8_t note_of_period(uint32_t period, Losses& losses);

// The XM cell of the four stored bytes of a MOD cell.
xm::Cell mod_cell(const uint8_t* bytes, Losses& losses);

}  // namespace kvt::mod

#endif
