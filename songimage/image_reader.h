// image_reader.h - unpacks a KVT module image into a Song, for the tools and the tests.
#ifndef KVT_SONGIMAGE_IMAGE_READER_H
#define KVT_SONGIMAGE_IMAGE_READER_H

#include <cstdint>
#include <span>

#include "songimage/song.h"

namespace kvt {

// Reads an image that find_image_fault accepted. Pattern numbers without an offset come
// back as patterns with no rows; the sample data comes back decoded (the deltaSamples flag
// is kept, so write_image of the result packs the same image again).
Song read_image(std::span<const uint8_t> image);

}  // namespace kvt

#endif
