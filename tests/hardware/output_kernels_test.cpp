// output_kernels_test.cpp - every output-stage kernel this processor runs gives the portable
// loop's samples and clip counts, and clears the sums it reads and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "hardware/gf1_output_kernels.h"

namespace kvt::gf1 {
namespace {

struct Outcome {
    std::vector<int32_t> sums;
    std::vector<int16_t> out;
    uint32_t clipped;
};

// Sums mostly near the 16-bit range's ends and past them, some anywhere in 32 bits and some
// at its ends, which a gain scales past 32 bits.
int32_t random_sum(std::mt19937& rng) {
    constexpr int32_t kEnds[] = {-32769, -32768, -32767, 0, 32766, 32767, 32768, 32769};
    switch (rng() % 5) {
        case 0:
            return kEnds[rng() % 8];
        case 1:
            return static_cast<int32_t>(rng() % 140000) - 70000;
        case 2:
            return static_cast<int32_t>(rng());
        case 3:
            return rng() % 2 ? std::numeric_limits<int32_t>::min()
                             : std::numeric_limits<int32_t>::max();
        default:
            return static_cast<int32_t>(rng() % 200) - 100;
    }
}

TEST(OutputKernels, EveryKernelGivesThePortableLoopsSamplesAndClips) {
    const std::vector<const OutputKernels*> sets = available_output_kernels();
    ASSERT_EQ(sets.front(), &kScalarOutputKernels);
    constexpr int32_t kUnity = 1 << 16;
    // Unity's neighbours, a listener's range of dB, the largest gains either way.
    const int32_t kGains[] = {kUnity - 1,
                              kUnity + 1,
                              kUnity / 2,
                              65,
                              kUnity * 100,
                              -kUnity,
                              std::numeric_limits<int32_t>::max(),
                              std::numeric_limits<int32_t>::min()};
    std::mt19937 rng(13);
    for (int trial = 0; trial < 600; ++trial) {
        // Lengths and starts as the output stage meets them: from any frame of a block (odd
        // counts as well, for the kernels' sake), at any 4-byte address.
        const size_t count = rng() % 300;
        const size_t start = rng() % 16;
        const bool gained = trial % 3 != 0;
        const int32_t gain = kGains[rng() % std::size(kGains)];
        std::vector<int32_t> sums(start + count + 16);
        for (int32_t& s : sums) s = random_sum(rng);
        auto run = [&](const OutputKernels& set) {
            Outcome o{sums, std::vector<int16_t>(sums.size(), 0x5A5A), 0};
            int32_t* in = o.sums.data() + start;
            int16_t* out = o.out.data() + start;
            o.clipped = gained ? set.gain(in, out, count, gain) : set.unity(in, out, count);
            return o;
        };
        const Outcome want = run(kScalarOutputKernels);
        for (size_t k = 0; k < sums.size(); ++k) {
            const bool inside = k >= start && k < start + count;
            ASSERT_EQ(want.sums[k], inside ? 0 : sums[k]) << "trial " << trial << " at " << k;
            if (!inside) {
                ASSERT_EQ(want.out[k], 0x5A5A) << "trial " << trial << " at " << k;
            }
        }
        for (const OutputKernels* set : sets) {
            const Outcome got = run(*set);
            ASSERT_EQ(got.out, want.out) << set->name << " trial " << trial;
            ASSERT_EQ(got.sums, want.sums) << set->name << " trial " << trial;
            EXPECT_EQ(got.clipped, want.clipped) << set->name << " trial " << trial;
        }
    }
}

}  // namespace
}  // namespace kvt::gf1
