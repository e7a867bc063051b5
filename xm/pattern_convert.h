// pattern_convert.h - XM pattern cells to the image's packed events.
#ifndef KVT_XM_PATTERN_CONVERT_H
#define KVT_XM_PATTERN_CONVERT_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "songimage/song.h"
#include "xm/warnings.h"
#include "xm/xm_module.h"

namespace kvt::xm {

// Counts of the commands that were dropped or approximated, by a description of the kind;
// turned into one warning per kind.
class Tally {
  public:
    Tally() = default;
    // A copy's memo would name the original's entry.
    Tally(const Tally&) = delete;
    Tally& operator=(const Tally&) = delete;

    // One more occurrence; `heard` false for what the tracker itself plays alike. A kind
    // already counted is found without building a string, and the kind of the last call
    // without searching the map: a song repeats the same few kinds over thousands of cells,
    // mostly one after another.
    void add(std::string_view kind, bool heard = true) {
        if (last_ == nullptr || last_->first != kind) {
            auto it = entries_.find(kind);
            if (it == entries_.end()) it = entries_.emplace(std::string(kind), Entry{}).first;
            last_ = &*it;
        }
        ++last_->second.count;
        last_->second.heard = heard;
    }
    // Appends one warning per kind, counted. Those of patterns that no order plays are never
    // heard, whatever their kind.
    void report(Warnings& warnings, bool played = true) const {
        for (const auto& [kind, e] : entries_) {
            warnings.emplace_back(kind, played ? "" : "in patterns no order plays",
                                  played && e.heard, e.count);
        }
    }

  private:
    struct Entry {
        uint32_t count = 0;
        bool heard = true;
    };
    std::map<std::string, Entry, std::less<>> entries_;
    std::pair<const std::string, Entry>* last_ = nullptr;
};

// Converts one cell of channel `channel` into an event, rewriting the commands whose meaning
// the player would otherwise change (see the .cpp). Gives false for a cell that needs no
// bytes at all.
bool convert_cell(const Cell& cell, uint8_t channel, SongEvent& out, Tally& tally);

// Converts the first `channels` channels of an XM pattern.
SongPattern convert_pattern(const Pattern& pattern, uint32_t channels, Tally& tally);

// Rewrites every pattern break whose target row does not exist in a pattern that can follow
// it to a break to row 0, as the tracker plays it. `orders` and `restart` give what follows.
void fix_pattern_breaks(std::vector<SongPattern>& patterns, const std::vector<uint8_t>& orders,
                        uint32_t restart, Warnings& warnings);

}  // namespace kvt::xm

#endif
