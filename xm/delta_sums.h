// delta_sums.h - sample values from the deltas an XM file stores them as.
//
// Each value is the previous one plus its delta, wrapping at the stored width (8 or 16
// bits), as the tracker adds them. The portable loops define the result; the vector loops
// compute the same running sums several values at once (a prefix sum within a register, the
// last sum carried into the next) and give the same values, bit for bit. A large song holds
// megabytes of deltas, and the one-value-at-a-time loop is most of its reading.
#ifndef KVT_XM_DELTA_SUMS_H
#define KVT_XM_DELTA_SUMS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvt::xm {

struct DeltaKernels {
    const char* name;
    // n deltas of one byte each; the values are the 8-bit sums, sign-extended.
    void (*sums8)(const uint8_t* deltas, size_t n, int16_t* values);
    // n deltas of two bytes each, little-endian.
    void (*sums16)(const uint8_t* deltas, size_t n, int16_t* values);
};

// Every set this processor runs, the portable one first.
std::vector<const DeltaKernels*> available_delta_kernels();

// The fastest of them, chosen once.
const DeltaKernels& delta_kernels();

}  // namespace kvt::xm

#endif
