// gf1_output_dispatch.cpp - which of the output stage's kernels this processor runs.
#include "hardware/gf1_output_kernels.h"

namespace kvt::gf1 {

#if defined(__x86_64__) || defined(__i386__)
extern const OutputKernels kAvx2OutputKernels;
#endif

std::vector<const OutputKernels*> available_output_kernels() {
    std::vector<const OutputKernels*> out{&kScalarOutputKernels};
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2")) out.push_back(&kAvx2OutputKernels);
#endif
    return out;
}

const OutputKernels& output_kernels() {
    // The list starts with the scalar set and wider ones follow, so back() picks the widest. The
    // vector is a temporary, but the sets it points to have static storage.
    static const OutputKernels& chosen = *available_output_kernels().back();
    return chosen;
}

}  // namespace kvt::gf1
