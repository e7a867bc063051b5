// Where a song loops back: revisits by jumps count, pattern-loop repeats do not.
#include <gtest/gtest.h>

#include "songtool/song_loop.h"

namespace kvt::tool {
namespace {

TEST(LoopDetector, ARowReadAgainInTheSameStateIsTheLoopPoint) {
    LoopDetector d;
    EXPECT_FALSE(d.revisits(0, 0, {0, 0}));
    EXPECT_FALSE(d.revisits(0, 1, {0, 0}));
    // A pattern loop reads row 0 again with a loop count of 1, then 2: new places.
    EXPECT_FALSE(d.revisits(0, 0, {0, 1}));
    EXPECT_FALSE(d.revisits(0, 0, {0, 2}));
    EXPECT_FALSE(d.revisits(1, 0, {0, 0}));
    // The same row of another order position is another place; a jump back is not.
    EXPECT_FALSE(d.revisits(2, 1, {0, 0}));
    EXPECT_TRUE(d.revisits(0, 1, {0, 0}));
    EXPECT_FALSE(d.revisits(0, 256, {0, 0}));  // rows are not cut to 8 bits
}

}  // namespace
}  // namespace kvt::tool
