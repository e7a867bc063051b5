// The vector delta sums give the portable loops' values, bit for bit.
#include "xm/delta_sums.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kvt::xm {
namespace {

// In 8 bits, 127 + 1 wraps to -128, adding 0xFF (-1) wraps to 127, and adding 0x80 (-128) gives
// -1. The 16-bit words are stored low byte first: 0x7FFF is 32767, adding 1 wraps to -32768, and
// adding 0x8000 wraps to 0.
TEST(DeltaSums, PortableLoopsWrapAtTheStoredWidth) {
    const DeltaKernels& portable = *available_delta_kernels().front();
    const uint8_t bytes[] = {0x7F, 0x01, 0xFF, 0x80};
    int16_t values[4];
    portable.sums8(bytes, 4, values);
    EXPECT_EQ(std::vector<int16_t>(values, values + 4), (std::vector<int16_t>{127, -128, 127, -1}));
    const uint8_t words[] = {0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80};
    portable.sums16(words, 3, values);
    EXPECT_EQ(std::vector<int16_t>(values, values + 3), (std::vector<int16_t>{32767, -32768, 0}));
}

TEST(DeltaSums, EveryKernelGivesThePortableValues) {
    // The fixed seed gives the same deltas on each run, so a failure repeats.
    std::mt19937 random(13);
    // The 16-bit sums read 2 * n bytes from offset 1, so the longest run, 1000, needs 2001.
    std::vector<uint8_t> deltas(2 * 1000 + 1);
    for (uint8_t& d : deltas) d = static_cast<uint8_t>(random());
    const DeltaKernels& portable = *available_delta_kernels().front();
    // Lengths around the vector widths, and an odd start that leaves the loads unaligned.
    for (const size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 1000}) {
        std::vector<int16_t> want8(n + 1), want16(n + 1);
        portable.sums8(deltas.data() + 1, n, want8.data());
        portable.sums16(deltas.data() + 1, n, want16.data());
        for (const DeltaKernels* k : available_delta_kernels()) {
            // The extra element holds a marker at index n, which shows whether a kernel stored
            // past the last value.
            std::vector<int16_t> got8(n + 1, 0x5A5A), got16(n + 1, 0x5A5A);
            k->sums8(deltas.data() + 1, n, got8.data());
            k->sums16(deltas.data() + 1, n, got16.data());
            EXPECT_TRUE(std::equal(want8.begin(), want8.begin() + n, got8.begin()))
                << k->name << ", 8 bits, " << n;
            EXPECT_TRUE(std::equal(want16.begin(), want16.begin() + n, got16.begin()))
                << k->name << ", 16 bits, " << n;
            EXPECT_EQ(got8[n], 0x5A5A) << k->name << ": wrote past " << n;
            EXPECT_EQ(got16[n], 0x5A5A) << k->name << ": wrote past " << n;
        }
    }
}

}  // namespace
}  // namespace kvt::xm
