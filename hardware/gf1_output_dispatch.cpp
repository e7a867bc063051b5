// gf1_output_dispatch.cpp - which of the output stage's kernels this processor runs.
#include "hardware/gf1_output_kernels.h"

namespace kvt::gf1 {

std::vector<const OutputKernels*> available_output_kernels() {
    return {&kScalarOutputKernels};
}

const OutputKernels& output_kernels() {
    static const OutputKernels& chosen = *available_output_kernels().back();
    return chosen;
}

}  // namespace kvt::gf1
