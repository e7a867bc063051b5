// song_loop.cpp - the set of places a song has played.
#include "songtool/song_loop.h"

namespace kvt::tool {

bool LoopDetector::revisits(uint32_t order, uint32_t row, const std::vector<uint8_t>& loopCounts) {
    std::vector<uint8_t> key = {static_cast<uint8_t>(order), static_cast<uint8_t>(row >> 8),
                                static_cast<uint8_t>(row)};
    key.insert(key.end(), loopCounts.begin(), loopCounts.end());
    return !seen_.insert(std::move(key)).second;
}

}  // namespace kvt::tool
