// image_writer.h - packs a Song into a KVT module image.
//
// Layout: header, instrument records (instrument 1 first), patterns (pattern 0 first), the
// sample data block last. The sample block is padded with zeros to a multiple of 16 bytes
// (the card upload moves whole 16-byte units): the padding is counted into sample16Count when
// the song has 16-bit data, else into sample8Count. With the deltaSamples flag the block is
// delta-encoded as it is written. The song's facts, when it has any, follow the sample data
// (facts_block.h).
#ifndef KVT_SONGIMAGE_IMAGE_WRITER_H
#define KVT_SONGIMAGE_IMAGE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "buffers/uncleared_allocator.h"
#include "songimage/song.h"

namespace kvt {

// Packs one pattern: the 32-bit row count, then each row's events and its zero byte.
std::vector<uint8_t> pack_pattern(const SongPattern& pattern);

// The whole image. The song is expected to be valid (see validate.h for the checks).
std::vector<uint8_t> write_image(const Song& song);

// Writes the sample data block into the image where it goes: given its first byte and its
// sample8Count + 2 * sample16Count bytes, all zero, before any padding or delta encoding.
using SampleBlockWriter = std::function<void(uint8_t* block, size_t bytes)>;

// An image that a tool converts and plays: a large one is mapped in huge pages of its own,
// and its patterns' bytes are written once, not cleared first.
using ImageBytes = std::vector<uint8_t, buffers::UnclearedAllocator<uint8_t>>;

// The same image with its sample data written by `write_samples` instead of copied from
// song.sampleData, which is not read: a converter lays a large song's megabyte of samples
// straight into the image rather than into a block of its own that is then copied.
ImageBytes write_image(const Song& song, const SampleBlockWriter& write_samples);

}  // namespace kvt

#endif
