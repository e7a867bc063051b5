// test_songs.cpp - small songs built in code for the tool's tests.
#include "tests/songtool/test_songs.h"

#include "player/module_image.h"
#include "songimage/image_writer.h"

namespace kvt::test {

std::vector<uint8_t> small_song(bool pattern_loop, uint32_t channels) {
    Song song;
    song.channelCount = channels;
    song.flags = kFlagLinearFrequencies;
    song.minPeriod = -18428;
    song.maxPeriod = 32767;
    song.channelPanning.fill(128);
    song.orders = {0, 1};
    SongPattern p0;
    p0.rows.resize(4);
    // Channel 1 stays free of notes: it holds the pattern loop.
    for (uint32_t c = 0; c < channels; c += c == 0 ? 2 : 1)
        p0.rows[0].push_back(SongEvent{static_cast<uint8_t>(c), static_cast<uint8_t>(49 + c % 12),
                                       1, std::nullopt, std::nullopt, 0});
    // No row marks a loop start, so the jump goes back to row 0. Parameter 2 adds two passes of
    // rows 0 and 1, making 12 rows instead of 8. The event sits on channel 1, so `channels` must
    // be at least 2.
    if (pattern_loop)
        p0.rows[1] = {SongEvent{1, std::nullopt, 0, std::nullopt, effect_extended(6), 2}};
    SongPattern p1;
    p1.rows.resize(4);
    song.patterns = {p0, p1};
    SongInstrument ins;
    ins.noteSample.fill(0);
    ins.samples = {SongSample{0, 0, 32, kVoiceLoop, 64, 128, 0}};
    song.instruments = {ins};
    // A square wave: 16 bytes of 100, then 16 of -100, held as 156 in unsigned bytes.
    for (int i = 0; i < 32; ++i)
        song.sampleData.push_back(i < 16 ? 100 : static_cast<uint8_t>(-100));
    // Byte 32 follows the wave and repeats byte 0, hence the count of 33.
    song.sampleData.push_back(100);
    song.sample8Count = 33;
    return write_image(song);
}

}  // namespace kvt::test
