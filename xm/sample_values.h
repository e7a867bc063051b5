// sample_values.h - a sample's PCM values, in a vector that does not clear what it grows by.
#ifndef KVT_XM_SAMPLE_VALUES_H
#define KVT_XM_SAMPLE_VALUES_H

#include <cstdint>
#include <vector>

#include "buffers/uncleared_allocator.h"

namespace kvt::xm {

// Readers and the sample layout size a sample's vector and then write every value.
using SampleValues = std::vector<int16_t, buffers::UnclearedAllocator<int16_t>>;

}  // namespace kvt::xm

#endif
