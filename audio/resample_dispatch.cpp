// resample_dispatch.cpp - which of the resampler's kernels this processor runs.
#include "audio/resample_kernels.h"

namespace kvt::resample {

#if defined(__x86_64__) || defined(__i386__)
// Lists the kernels this processor can run in rising order of preference, and takes the last one
// once for the whole process.
extern const ResampleKernels kAvx2ResampleKernels;
#endif

std::vector<const ResampleKernels*> available_resample_kernels() {
    std::vector<const ResampleKernels*> out{&kScalarResampleKernels};
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2")) out.push_back(&kAvx2ResampleKernels);
#endif
    return out;
}

const ResampleKernels& resample_kernels() {
    // back() always has an entry, as the scalar kernel is listed unconditionally; a preferred
    // kernel must be appended last.
    static const ResampleKernels& chosen = *available_resample_kernels().back();
    return chosen;
}

}  // namespace kvt::resample
