// facts_block.h - the song's names in an image: an optional block after the sample data.
//
// The player follows only the header's offsets, so bytes after the sample data block are
// never read by it; the block sits there and any player plays the image as before. Layout
// (docs/song-facts.md):
//   "KVTF", then the 32-bit little-endian length of the rest of the block, then
//   the title, the tracker, an instrument count (1 byte), and per instrument its name, a
//   sample count (1 byte) and the samples' names; every name is a length byte and that many
//   printable ASCII characters.
#ifndef KVT_SONGIMAGE_FACTS_BLOCK_H
#define KVT_SONGIMAGE_FACTS_BLOCK_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "songimage/song.h"

namespace kvt {

// The block for `facts`; names are cut to 255 characters and unprintable characters become
// spaces. Empty when there is nothing to keep.
std::vector<uint8_t> pack_facts(const SongFacts& facts);

// Where the block of an image begins: right after the sample data block.
uint64_t facts_offset(std::span<const uint8_t> image);

// True when the image holds a facts block (its magic stands after the sample data).
bool has_facts(std::span<const uint8_t> image);

// What is wrong with the image's facts block, or nothing when there is none or it is sound.
// `sample_counts` gives each instrument's sample count, which the names may not exceed.
std::optional<std::string> find_facts_fault(std::span<const uint8_t> image,
                                            const std::vector<uint32_t>& sample_counts);

// The facts of an image whose block find_facts_fault accepted; empty without a block.
SongFacts read_facts(std::span<const uint8_t> image);

}  // namespace kvt

#endif
