// song_fixture.cpp - songs as data, laid into a work area and ticked.
#include "tests/player/song_fixture.h"

#include <cstring>

#include "player/song_setup.h"
#include "songimage/image_writer.h"

namespace kvt::test {

Song basic_song(uint32_t channels, uint32_t patterns, uint32_t rows) {
    Song song;
    song.channelCount = channels;
    song.flags = kFlagLinearFrequencies;
    song.minPeriod = kLinearMin;
    song.maxPeriod = kLinearMax;
    song.channelPanning.fill(128);
    // Order p plays pattern p, so order positions and pattern numbers agree unless a test replaces
    // the orders.
    for (uint32_t p = 0; p < patterns; ++p) {
        song.orders.push_back(static_cast<uint8_t>(p));
        song.patterns.push_back(SongPattern{std::vector<std::vector<SongEvent>>(rows)});
    }
    SongInstrument ins;
    SongSample s;
    s.start = 0x100;
    s.loopStart = 0x180;
    s.end = 0x1FF;
    s.voiceMode = kVoiceLoop;
    s.volume = 48;
    s.panning = 100;
    ins.samples.push_back(s);
    song.instruments.push_back(ins);
    song.sampleData.assign(0x200, 0);
    song.sample8Count = 0x200;
    return song;
}

// Keeps the row sorted by channel, whatever order the calls come in. A second event for the same
// channel goes before the first; a pattern or row out of range throws.
void put(Song& song, uint32_t pattern, uint32_t row, SongEvent event) {
    auto& events = song.patterns.at(pattern).rows.at(row);
    auto at = events.begin();
    while (at != events.end() && at->channel < event.channel) ++at;
    events.insert(at, event);
}

// The work area pointer comes first, as state() and the setup calls work through it, and clearing
// the block must precede the fields set here. reset_song() goes last because it uses the copied
// header. The copied addresses point into image_, so they last only until the next load.
void SongFixture::load(const Song& song, uint32_t startOrder) {
    image_ = write_image(song);
    player_work_area = reinterpret_cast<PlayerWorkArea*>(block_);
    std::memset(block_, 0, sizeof block_);
    state().masterVolume = 64;
    state().activeVoices = song.channelCount < 14 ? 14 : song.channelCount;
    copy_header(image_.data());
    decode_delta_samples(image_.data());
    build_volume_table();
    build_waveform_tables();
    reset_song(startOrder);
}

// Clears the voice requests first, so that afterwards they show what this tick asked for.
void SongFixture::tick() {
    for (ChannelState& c : work_area().channels) {
        c.stopVoice = 0;
        c.loadAddresses = 0;
        c.startOffset = -1;
    }
    sequencer_tick();
}

// Stops on the row tick of the nth row, with that row's other ticks still to come. The guard may
// return fewer rows.
std::vector<std::pair<uint32_t, uint32_t>> SongFixture::rows(uint32_t n) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t guard = 0; out.size() < n && guard < 100000; ++guard) {
        tick();
        if (state().rowTick) out.emplace_back(state().orderPosition, state().currentRow);
    }
    return out;
}

}  // namespace kvt::test
