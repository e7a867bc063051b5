// song_loop.cpp - the set of places a song has played, and where its once-through ends.
#include "songtool/song_loop.h"

namespace kvt::tool {

// Detects a song's end from the rows fed to it in playing order. LoopDetector keeps each place as
// a byte key in a set, and a refused insert means a revisit; SongEnd adds the wrap rule.
bool LoopDetector::revisits(uint32_t order, uint32_t row, const std::vector<uint8_t>& loopCounts) {
    std::vector<uint8_t> key = {static_cast<uint8_t>(order), static_cast<uint8_t>(row >> 8),
                                static_cast<uint8_t>(row)};
    key.insert(key.end(), loopCounts.begin(), loopCounts.end());
    return !seen_.insert(std::move(key)).second;
}

bool SongEnd::row_read(uint32_t order, uint32_t row, const std::vector<uint8_t>& loopCounts) {
    // With 10 orders, going from 9 to 3 ends the song even if 3 was never played.
    const bool wrapped = any_ && previousOrder_ >= lastOrder_ && order < previousOrder_;
    any_ = true;
    previousOrder_ = order;
    const bool revisit = places_.revisits(order, row, loopCounts);
    return wrapped || revisit;
}

void SongEnd::restart() {
    places_.clear();
    any_ = false;
}

}  // namespace kvt::tool
