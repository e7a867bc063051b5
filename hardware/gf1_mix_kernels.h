// gf1_mix_kernels.h - the mixer's inner loops: one voice's run of frames into the sums.
//
// A run reaches no ramp limit and no boundary but a loop's ends (gf1_mix.cpp cuts the runs), so
// every frame is the same arithmetic: the sample at the position, interpolated with the next
// one by the 9-bit fraction, times the gain of the volume, times the two pan gains, added to
// the left and right sums; then the position moves by its step and the volume by its ramp step
// (0 in a steady run). In a looping run the position goes along the loop's course
// (Gf1Voice::loop_in_runs): it wraps at the course's end, and in a bouncing run a point at or
// past the turn sounds the sample as far before it. The portable loops define the result; the
// others do the same arithmetic several frames at once and give the same sums, bit for bit.
// Which set runs is chosen once, by what the processor offers.
#ifndef KVT_HARDWARE_GF1_MIX_KERNELS_H
#define KVT_HARDWARE_GF1_MIX_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kvt::gf1 {

// Sample memory as the kernels read it: kDramSize bytes, the mirror of byte 0 after them, and
// padding up to this many bytes, so that a kernel may load sixteen bytes at any address.
constexpr uint32_t kDramReadable = (1u << 20) + 16;

struct MixRun {
    const uint8_t* dram;
    uint32_t position;  // 20.9
    int32_t step;       // per frame
    uint32_t volume;    // index << 9
    int32_t rampStep;   // per frame; 0 in a steady run
    int32_t left;       // pan gains, 1.0 = 32768
    int32_t right;
    // A looping run only: a position at or past loopEnd moves back by loopLength, which is at
    // least kMixLoopSteps steps, and the run starts short of loopEnd. A bouncing run's
    // position p at or past `turn` sounds the sample at 2 * turn - p.
    uint32_t loopEnd = 0;
    uint32_t loopLength = 0;
    uint32_t turn = 0;
};

// A loop this many steps long is crossed at most once by a block of eight frames, so that a
// kernel that works in blocks wraps each lane with one compare.
constexpr uint32_t kMixLoopSteps = 8;

// The smallest and largest contribution of a voice (before pan), for its peak.
struct MixPeak {
    int32_t lo = 0;
    int32_t hi = 0;
};

// The sums after a run's frames that a kernel may add 0 to: a kernel that works in blocks
// stores its last block whole, the lanes past the run holding 0, rather than masking it.
constexpr size_t kMixSlackFrames = 7;

// Adds `frames` frames of the run to acc (interleaved left, right; with room for
// kMixSlackFrames more, which keep their values) and widens *peak (which holds 0, as it does
// from its start) by them unless it is null. The run's position and volume after them are
// the caller's to work out (position + frames * step, round the loop's course in a looping
// run).
using MixKernel = void (*)(const MixRun& run, int32_t* acc, size_t frames, MixPeak* peak);

// A kernel's shape: the samples, the volume fixed or moving by rampStep every frame, and the
// position's course.
enum class MixSamples : uint32_t {
    k8,
    // A run none of whose positions lies on a bank's last word (gf1_mix_scalar.h), whose next
    // word wraps to the bank's start: the next word is at the next address.
    k16,
    k16AcrossBankEnd,
};
// On, reaching no boundary; round a loop forward, wrapping at the course's end; or round one
// both ways, turning too.
enum class MixCourse : uint32_t { kOn, kForward, kBounce };

constexpr uint32_t kMixShapes = 18;
constexpr uint32_t mix_shape(MixSamples samples, bool ramp, MixCourse course) {
    return static_cast<uint32_t>(samples) + (ramp ? 3 : 0) + 6 * static_cast<uint32_t>(course);
}
constexpr MixSamples shape_samples(uint32_t shape) {
    return static_cast<MixSamples>(shape % 3);
}
constexpr bool shape_ramps(uint32_t shape) {
    return shape / 3 % 2 != 0;
}
constexpr MixCourse shape_course(uint32_t shape) {
    return static_cast<MixCourse>(shape / 6);
}

struct MixKernels {
    const char* name;
    MixKernel shapes[kMixShapes];  // by mix_shape

    MixKernel pick(MixSamples samples, bool ramp, MixCourse course) const {
        return shapes[mix_shape(samples, ramp, course)];
    }
};

// A set whose kernel of each shape is Kernel<shape>::mix.
template <template <uint32_t> class Kernel, uint32_t... kShape>
constexpr MixKernels mix_kernels_of(const char* name, std::integer_sequence<uint32_t, kShape...>) {
    return {name, {Kernel<kShape>::mix...}};
}
template <template <uint32_t> class Kernel>
constexpr MixKernels mix_kernel_set(const char* name) {
    return mix_kernels_of<Kernel>(name, std::make_integer_sequence<uint32_t, kMixShapes>{});
}

// The portable loops: the reference.
extern const MixKernels kScalarMixKernels;
// Every set this processor can run, the portable one first.
std::vector<const MixKernels*> available_mix_kernels();
// The set the mixer uses: the widest the processor runs.
const MixKernels& mix_kernels();

}  // namespace kvt::gf1

#endif
