// sample_values.h - a sample's PCM values, in a vector that does not clear what it grows by.
#ifndef KVT_XM_SAMPLE_VALUES_H
#define KVT_XM_SAMPLE_VALUES_H

#include <cstdint>
#include <vector>

#include "buffers/scoped_arena.h"

namespace kvt::xm {

// Readers and the sample layout size a sample's vector and then write every value. Inside a
// conversion's arena the values of all samples lie side by side in its huge pages.
using SampleValues = std::vector<int16_t, buffers::ArenaAllocator<int16_t>>;

}  // namespace kvt::xm

#endif
