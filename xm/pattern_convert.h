// pattern_convert.h - XM pattern cells to the image's packed events.
#ifndef KVT_XM_PATTERN_CONVERT_H
#define KVT_XM_PATTERN_CONVERT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "songimage/song.h"
#include "xm/xm_module.h"

namespace kvt::xm {

// Counts of the commands that were dropped or approximated, by a description of the kind;
// turned into one warning line per kind.
using Tally = std::map<std::string, uint32_t>;

// Appends one warning per kind of the tally: "what: 3 times".
void add_tally(const Tally& tally, std::vector<std::string>& warnings);

// Converts one cell of channel `channel` into an event, rewriting the commands whose meaning
// the player would otherwise change (see the .cpp). Gives false for a cell that needs no
// bytes at all.
bool convert_cell(const Cell& cell, uint8_t channel, SongEvent& out, Tally& tally);

// Converts the first `channels` channels of an XM pattern.
SongPattern convert_pattern(const Pattern& pattern, uint32_t channels, Tally& tally);

// Rewrites every pattern break whose target row does not exist in a pattern that can follow
// it to a break to row 0, as the tracker plays it. `orders` and `restart` give what follows.
void fix_pattern_breaks(std::vector<SongPattern>& patterns, const std::vector<uint8_t>& orders,
                        uint32_t restart, std::vector<std::string>& warnings);

}  // namespace kvt::xm

#endif
