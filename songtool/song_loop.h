// song_loop.h - noticing where a song comes back to a place it has played: its loop point.
#ifndef KVT_SONGTOOL_SONG_LOOP_H
#define KVT_SONGTOOL_SONG_LOOP_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace kvt::tool {

// Fed with every row the sequencer reads, it says when a row is read a second time in the
// same state: the song has looped back (by a jump or the restart position). A pattern loop
// (E6x) reads its rows again with other loop counts, so those rows count as new places.
class LoopDetector {
  public:
    // Gives true when this row, with these pattern-loop counts, was read before.
    bool revisits(uint32_t order, uint32_t row, const std::vector<uint8_t>& loopCounts);
    size_t places() const { return seen_.size(); }

  private:
    std::set<std::vector<uint8_t>> seen_;
};

}  // namespace kvt::tool

#endif
