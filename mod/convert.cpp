// convert.cpp - MOD to image: the MOD reader's module through the XM conversion.
#include "mod/convert.h"

#include "mod/mod_reader.h"

namespace kvt::mod {

xm::Conversion convert_mod(std::span<const uint8_t> file, const xm::ConvertOptions& options) {
    xm::Conversion out;
    xm::convert_module(read_mod(file, out.warnings), options, out);
    return out;
}

}  // namespace kvt::mod
