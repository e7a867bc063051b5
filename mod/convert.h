// convert.h - MOD file to KVT module image.
#ifndef KVT_MOD_CONVERT_H
#define KVT_MOD_CONVERT_H

#include <cstdint>
#include <span>

#include "xm/convert.h"

namespace kvt::mod {

// Reads a MOD file and converts it as the XM conversion converts a module, with the same
// options, warnings and refusals (xm::Error).
xm::Conversion convert_mod(std::span<const uint8_t> file, const xm::ConvertOptions& options = {});

}  // namespace kvt::mod

#endif
