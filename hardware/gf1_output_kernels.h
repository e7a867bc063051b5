// gf1_output_kernels.h - the chip's output stage: the voices' 32-bit sums into 16-bit samples.
//
// The DAC saturates: a sum past the 16-bit range gives the range's end, and such a sample
// counts as clipped. With a gain other than unity the sum is first scaled by it (units of
// 2^-16), rounded half up, and saturated to 32 bits. The stage also clears the sums it reads:
// once a frame is out, every voice has been mixed past it, and the next block's frames start
// from 0 there. The portable loops define the result; the others give the same samples and
// counts, several at once. Which set runs is chosen once, by what the processor offers.
#ifndef KVT_HARDWARE_GF1_OUTPUT_KERNELS_H
#define KVT_HARDWARE_GF1_OUTPUT_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvt::gf1 {

// `count` sums (left and right counted apart, any number, at any address) into `out`, each
// sum set to 0; gives the number of samples the saturation changed.
using UnityOutputKernel = uint32_t (*)(int32_t* sums, int16_t* out, size_t count);
using GainOutputKernel = uint32_t (*)(int32_t* sums, int16_t* out, size_t count, int32_t gain);

struct OutputKernels {
    const char* name;
    UnityOutputKernel unity;
    GainOutputKernel gain;
};

// The portable loops: the reference.
extern const OutputKernels kScalarOutputKernels;
// Every set this processor can run, the portable one first.
std::vector<const OutputKernels*> available_output_kernels();
// The set the chip uses: the widest the processor runs.
const OutputKernels& output_kernels();

}  // namespace kvt::gf1

#endif
