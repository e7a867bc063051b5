// xm_reader.h - reads an XM file into an xm::Module, the way FastTracker 2 loads it.
#ifndef KVT_XM_XM_READER_H
#define KVT_XM_XM_READER_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "xm/warnings.h"
#include "xm/xm_module.h"

namespace kvt::xm {

// Reads versions 0x0102..0x0104. Every block is located by the size it announces, never by
// the nominal sizes, and a file that ends early keeps what was read (the rest is empty, with
// a warning). Sample data comes back as PCM. Throws Error with the reason for a file that is
// no XM file or whose header is cut short. Warnings are appended to `warnings`.
Module read_xm(std::span<const uint8_t> file, Warnings& warnings);

// True when the bytes begin like an XM file (the signature, compared without case).
bool looks_like_xm(std::span<const uint8_t> file);

}  // namespace kvt::xm

#endif
