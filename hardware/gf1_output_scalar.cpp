// gf1_output_scalar.cpp - the output stage one sample at a time: the reference.
#include <algorithm>
#include <cstdint>

#include "hardware/gf1_output_kernels.h"

namespace kvt::gf1 {

namespace {

// One saturated sample, counted when the saturation changes it.
inline int16_t saturate(int32_t s, uint32_t& clipped) {
    clipped += (s < -32768) | (s > 32767);
    return static_cast<int16_t>(std::clamp(s, -32768, 32767));
}

uint32_t output_unity(int32_t* sums, int16_t* out, size_t count) {
    uint32_t clipped = 0;
    for (size_t k = 0; k < count; ++k) {
        out[k] = saturate(sums[k], clipped);
        sums[k] = 0;
    }
    return clipped;
}

uint32_t output_gain(int32_t* sums, int16_t* out, size_t count, int32_t gain) {
    uint32_t clipped = 0;
    for (size_t k = 0; k < count; ++k) {
        const int64_t scaled = (static_cast<int64_t>(sums[k]) * gain + 0x8000) >> 16;
        out[k] = saturate(static_cast<int32_t>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX)),
                          clipped);
        sums[k] = 0;
    }
    return clipped;
}

}  // namespace

const OutputKernels kScalarOutputKernels{"scalar", output_unity, output_gain};

}  // namespace kvt::gf1
