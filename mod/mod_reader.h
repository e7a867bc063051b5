// mod_reader.h - reads an Amiga/ProTracker-style MOD file into the XM model (xm::Module), as a
// FastTracker-style player loads it, so that the XM conversion turns it into an image.
#ifndef KVT_MOD_MOD_READER_H
#define KVT_MOD_MOD_READER_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "xm/warnings.h"
#include "xm/xm_module.h"

namespace kvt::mod {

// True when the bytes are a MOD file: a known signature at offset 1080 (M.K., M!K!, FLT4,
// FLT8, xCHN, xxCH and the like), or a 15-sample Soundtracker file whose header is plausible.
bool looks_like_mod(std::span<const uint8_t> file);

// Reads the file: one instrument per sample, period-mode notes, default panning L R R L.
// Throws xm::Error naming what is missing when the file ends before its patterns do;
// sample data cut short by the end keeps what there is, with a warning.
xm::Module read_mod(std::span<const uint8_t> file, xm::Warnings& warnings);

}  // namespace kvt::mod

#endif
