// song_size_limit.h - the most bytes a song file can hold, so that no input is read further.
//
// A KVT image: the 1,872-byte header; 128 instrument records of 256 bytes with at most 256
// sample records of 16 bytes each (a note names a sample by one byte); 256 patterns of at
// most 256 rows, each row at most 32 events of 6 bytes and its end byte, after a 4-byte row
// count; and sample data no larger than the card's 1 MiB. That is 14,256,976 bytes.
//
// An XM module (the same bound serves MOD files, which are smaller still): a 336-byte
// header; 256 patterns of 9 header bytes and at most 256 rows × 32 channels × 5 bytes;
// 128 instruments of 263 header bytes with 16 sample headers of 40 bytes; and the sample
// data. Samples reach the 1 MiB card only as 8-bit data, after fitting has halved their rate
// where needed; sample data of more than 16 times the card (16 MiB) would have to lose
// three octaves of its rate, which leaves nothing worth playing. That is 27,381,200 bytes.
//
// The limit is the larger, rounded up to 32 MiB.
#ifndef KVT_SONGTOOL_SONG_SIZE_LIMIT_H
#define KVT_SONGTOOL_SONG_SIZE_LIMIT_H

#include <cstdint>

namespace kvt::tool {

namespace song_size {

constexpr uint64_t kCardMemory = 1u << 20;

constexpr uint64_t kImage =
    1872 + 128 * (256 + 256 * 16) + 256 * (4 + 256 * (32 * 6 + 1)) + kCardMemory;
constexpr uint64_t kXmSampleData = 16 * kCardMemory;
constexpr uint64_t kXm = 336 + 256 * (9 + 256 * 32 * 5) + 128 * (263 + 16 * 40) + kXmSampleData;

}  // namespace song_size

constexpr uint64_t kSongFileLimit = 32u << 20;
static_assert(song_size::kImage <= kSongFileLimit && song_size::kXm <= kSongFileLimit);

}  // namespace kvt::tool

#endif
