// test_songs.h - small songs built in code for the tool's tests.
#ifndef KVT_TESTS_SONGTOOL_TEST_SONGS_H
#define KVT_TESTS_SONGTOOL_TEST_SONGS_H

#include <cstdint>
#include <vector>

namespace kvt::test {

// Two orders of 4 rows at speed 6, tempo 125 (20 ms ticks, 0.96 s once through): a note on
// row 0 of every channel but channel 1, and with `pattern_loop` an E62 on row 1 that plays rows
// 0..1 three times.
std::vector<uint8_t> small_song(bool pattern_loop = false, uint32_t channels = 2);

}  // namespace kvt::test

#endif
