// test_song.h - small songs for the virtual PC's tests, built as images.
#ifndef KVT_TESTS_VIRTUALPC_TEST_SONG_H
#define KVT_TESTS_VIRTUALPC_TEST_SONG_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "songimage/image_writer.h"
#include "songimage/song.h"

namespace kvt::testing {

// Samples per period of the test tone's looped sine.
constexpr uint32_t kTonePeriod = 32;

// `channels` channels, linear frequencies, speed 6, tempo 125; one instrument whose sample is
// one looped period of a sine. Row `noteRow` of the only pattern starts note 49 (which plays
// the sample at 8,363 Hz) on every channel, panned across.
inline std::vector<uint8_t> tone_song(uint32_t channels, uint32_t noteRow = 0, uint32_t rows = 64) {
    Song song;
    song.channelCount = channels;
    song.flags = 0x01;
    song.minPeriod = -(48 * 256);
    song.maxPeriod = 48 * 256;
    song.orders = {0};
    SongPattern pattern;
    pattern.rows.resize(rows);
    for (uint8_t c = 0; c < channels; ++c) {
        SongEvent e;
        e.channel = c;
        e.note = 49;
        e.instrument = 1;
        pattern.rows[noteRow].push_back(e);
        song.channelPanning[c] =
            static_cast<uint8_t>(channels > 1 ? c * 255 / (channels - 1) : 128);
    }
    song.patterns.push_back(pattern);
    SongInstrument ins;
    SongSample s;
    s.start = 0;
    s.loopStart = 0;
    s.end = kTonePeriod;
    s.voiceMode = 0x08;
    s.volume = channels > 4 ? 16 : 48;
    ins.samples.push_back(s);
    song.instruments.push_back(ins);
    song.flags |= 0x02;  // keep the channels' panning
    for (uint32_t i = 0; i <= kTonePeriod; ++i) {
        const double x = std::sin(2 * M_PI * (i % kTonePeriod) / kTonePeriod);
        song.sampleData.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(x * 100))));
    }
    song.sample8Count = static_cast<uint32_t>(song.sampleData.size());
    return write_image(song);
}

}  // namespace kvt::testing

#endif
