// gf1_mix_dispatch.cpp - which of the mixer's kernels this processor runs.
#include "hardware/gf1_mix_kernels.h"

namespace kvt::gf1 {

#if defined(__x86_64__) || defined(__i386__)
extern const MixKernels kAvx2MixKernels;
#endif

std::vector<const MixKernels*> available_mix_kernels() {
    std::vector<const MixKernels*> out{&kScalarMixKernels};
#if defined(__x86_64__) || defined(__i386__)
    // Goes after the scalar set because mix_kernels takes the last entry.
    if (__builtin_cpu_supports("avx2")) out.push_back(&kAvx2MixKernels);
#endif
    return out;
}

const MixKernels& mix_kernels() {
    // The vector is a temporary, but its pointers are to namespace-scope sets, so the reference
    // stays valid once it is gone.
    static const MixKernels& chosen = *available_mix_kernels().back();
    return chosen;
}

}  // namespace kvt::gf1
