// convert.h - XM file to KVT module image: the converter's public interface.
#ifndef KVT_XM_CONVERT_H
#define KVT_XM_CONVERT_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "songimage/image_writer.h"
#include "songimage/song.h"
#include "xm/warnings.h"
#include "xm/xm_module.h"

namespace kvt::xm {

struct ConvertOptions {
    uint32_t cardMemory = 1u << 20;  // 256K, 512K, 768K or 1M
    bool fit = false;           // make a song that is too large fit: 16 -> 8 bits, then half rates
    bool clampLoops = false;    // a loop that runs past the sample's end: clamp it, not drop it
    bool mixStereo = true;      // stereo samples mixed to mono, as the tracker does; else refused
    bool dropChannels = false;  // a song wider than 32 channels: keep the first 32
};

struct Conversion {
    Song song;                       // its sample data only in the image: sampleData is empty
    ImageBytes image;                // write_image(song), checked by the validator
    Warnings warnings;               // what plays differently from the tracker
    std::vector<std::string> steps;  // what was done to make the song fit the card
};

// Reads and converts an XM file. Throws Error with the reason when the file is no XM file or
// holds what the image cannot carry (more than 32 used channels without dropChannels, stereo
// samples without mixStereo, samples beyond the card's memory without fit).
Conversion convert_xm(std::span<const uint8_t> file, const ConvertOptions& options = {});

// The conversion of a module already read; warnings of reading may already be in `out`. The
// module's sample values move into the song, not copied: megabytes in a large song.
void convert_module(Module&& module, const ConvertOptions& options, Conversion& out);

}  // namespace kvt::xm

#endif
