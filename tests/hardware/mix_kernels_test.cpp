// mix_kernels_test.cpp - every mixing kernel this processor runs gives the portable loop's
// sums and peaks, bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "hardware/gf1_gain.h"
#include "hardware/gf1_mix_kernels.h"

namespace kvt::gf1 {
namespace {

struct Outcome {
    std::vector<int32_t> acc;
    MixPeak peak;
};

Outcome run_kernel(MixKernel kernel, const MixRun& run, size_t frames, bool metered) {
    // Sums that already hold something, as when other voices were mixed first, and the
    // slack after the run, which must keep what it holds.
    Outcome o{std::vector<int32_t>(2 * (frames + kMixSlackFrames)), MixPeak{-5, 7}};
    for (size_t k = 0; k < o.acc.size(); ++k) o.acc[k] = static_cast<int32_t>(k * 37) - 9000;
    kernel(run, o.acc.data(), frames, metered ? &o.peak : nullptr);
    return o;
}

// Whether a 16-bit run reads a bank's last word at some frame, moved as the portable loop moves
// it: only a kernel for such runs may take it.
bool reads_a_bank_end(const MixRun& run, MixCourse course, size_t frames) {
    uint32_t pos = run.position;
    for (size_t f = 0; f < frames; ++f) {
        const uint32_t at =
            course == MixCourse::kBounce && pos >= run.turn ? 2 * run.turn - pos : pos;
        if (((at >> 9) & 0x1FFFF) == 0x1FFFF) return true;
        pos += static_cast<uint32_t>(run.step);
        if (course != MixCourse::kOn && pos >= run.loopEnd) pos -= run.loopLength;
    }
    return false;
}

TEST(MixKernels, EveryKernelGivesThePortableLoopsSums) {
    const std::vector<const MixKernels*> sets = available_mix_kernels();
    ASSERT_EQ(sets.front(), &kScalarMixKernels);
    std::mt19937 rng(13);
    std::vector<uint8_t> dram(kDramReadable);
    for (uint8_t& b : dram) b = static_cast<uint8_t>(rng());
    auto pick = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // The later trials move at most three samples a frame (six forward round a loop), as
    // nearly every run of a song does, and so reach the kernels' ways for runs whose samples
    // lie close together, and the edges of those ways.
    for (int trial = 0; trial < 1400; ++trial) {
        const uint32_t fastest = trial < 400 ? 16 << 10 : 3 << 10;
        const size_t frames = pick(300);
        const MixCourse course =
            std::array{MixCourse::kOn, MixCourse::kForward, MixCourse::kBounce}[pick(3)];
        const bool loop = course != MixCourse::kOn;
        // Steps up to 16 samples a frame either way (forward through a loop), from anywhere in
        // memory that the run does not leave (the 8-bit kernels may touch the byte after
        // memory, its mirror), or from near a 16-bit bank's last word.
        const int32_t step =
            loop ? static_cast<int32_t>(pick(fastest))
                 : static_cast<int32_t>(pick(fastest)) - static_cast<int32_t>(fastest / 2);
        const uint32_t margin = 300u * (8u << 10);
        const uint32_t position = pick(3) == 0 ? ((1 + pick(7)) << 26) - pick(margin)
                                               : margin + pick((1u << 29) - 2 * margin);
        const bool ramp = pick(2) == 1;
        const int32_t rampStep = ramp ? static_cast<int32_t>(pick(2000)) - 1000 : 0;
        const uint32_t volume = (1u << 9) * 40 + pick((4096u - 80) << 9);
        const PanGain pan = kPanGains[pick(16)];
        // Courses from the shortest a kernel takes to a few dozen steps, so that a run wraps
        // many times, once or not at all; the run starts short of the end, on the course or
        // before its start. A bouncing run's course is twice its loop, which ends half way.
        const uint32_t s = static_cast<uint32_t>(step);
        const uint32_t loopSteps = loop ? kMixLoopSteps * s + pick(40 * s + 2) : 0;
        const uint32_t length = course == MixCourse::kBounce ? 2 * loopSteps : loopSteps;
        const uint32_t loopEnd = loop ? position + 1 + pick(2 * length + 1) : 0;
        const uint32_t turn = course == MixCourse::kBounce ? loopEnd - length / 2 : 0;
        const MixRun run{dram.data(), position,  step,    volume, rampStep,
                         pan.left,    pan.right, loopEnd, length, turn};
        const bool metered = pick(2) == 1;
        for (MixSamples samples : {MixSamples::k8, MixSamples::k16, MixSamples::k16AcrossBankEnd}) {
            if (samples == MixSamples::k16 && reads_a_bank_end(run, course, frames)) continue;
            const Outcome want =
                run_kernel(kScalarMixKernels.pick(samples, ramp, course), run, frames, metered);
            for (const MixKernels* set : sets) {
                const Outcome got =
                    run_kernel(set->pick(samples, ramp, course), run, frames, metered);
                ASSERT_EQ(got.acc, want.acc) << set->name << " trial " << trial << " samples "
                                             << static_cast<uint32_t>(samples) << " course "
                                             << static_cast<uint32_t>(course);
                EXPECT_EQ(got.peak.lo, want.peak.lo) << set->name << " trial " << trial;
                EXPECT_EQ(got.peak.hi, want.peak.hi) << set->name << " trial " << trial;
            }
        }
    }
}

}  // namespace
}  // namespace kvt::gf1
