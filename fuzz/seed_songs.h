// seed_songs.h - the songs from which the fuzz targets' seed corpora are made.
//
// Small songs that between them reach every part of the format: every effect and
// volume-column command, envelopes with sustain and loops, 8- and 16-bit samples with
// forward, bidirectional and no loop, delta-encoded data, both frequency modes, one and 32
// channels. The fuzzer mutates them; a seed that reaches a rule gives the mutations near it.
#ifndef KVT_FUZZ_SEED_SONGS_H
#define KVT_FUZZ_SEED_SONGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "songimage/song.h"

namespace kvt::fuzz {

struct NamedImage {
    std::string name;
    std::vector<uint8_t> bytes;
};

// KVT images, each a valid song.
std::vector<NamedImage> seed_images();

// XM files of the same kinds of songs, in the tracker's own layout (version 0x0104).
std::vector<NamedImage> seed_xm_files();

}  // namespace kvt::fuzz

#endif
