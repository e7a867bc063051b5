// song_loop.h - noticing where a song comes back to a place it has played: its loop point,
// which is where a song played once through ends.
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
    void clear() { seen_.clear(); }

  private:
    std::set<std::vector<uint8_t>> seen_;
};

// The end of a song played once through: the first row read that is a place played before
// (a jump back, or the restart position after the last order), or the first row after the
// order list wrapped from its last position to an earlier one. The second rule ends a song
// started part-way (-s) where it would go round to positions not yet played.
class SongEnd {
  public:
    explicit SongEnd(uint32_t orderCount) : lastOrder_(orderCount - 1) {}
    // Gives true from the row at which the song has ended.
    bool row_read(uint32_t order, uint32_t row, const std::vector<uint8_t>& loopCounts);
    // Starts afresh from wherever the song is next read (a jump made by the listener).
    void restart();

  private:
    LoopDetector places_;
    uint32_t lastOrder_;
    bool any_ = false;
    uint32_t previousOrder_ = 0;
};

}  // namespace kvt::tool

#endif
