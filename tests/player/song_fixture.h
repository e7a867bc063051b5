// song_fixture.h - runs the song core directly on a song built as data: the image is written
// with the image writer, laid into a fresh 16 KiB work area as player_init and player_play
// would (header copy, delta decoding, tables, song reset), and ticked one sequencer tick at a
// time. No card and no timer are involved.
#ifndef KVT_TESTS_PLAYER_SONG_FIXTURE_H
#define KVT_TESTS_PLAYER_SONG_FIXTURE_H

#include <cstdint>
#include <utility>
#include <vector>

#include "player/module_image.h"
#include "player/work_area.h"
#include "songimage/song.h"

namespace kvt::test {

// An event built in one expression: Ev(2).note(49, 1).vol(0x30).fx('B', 5).
struct Ev {
    SongEvent e;
    explicit Ev(uint8_t channel) { e.channel = channel; }
    Ev& note(uint8_t n, uint8_t instrument = 0) {
        e.note = n;
        e.instrument = instrument;
        return *this;
    }
    Ev& vol(uint8_t volumeByte) {
        e.volume = volumeByte;
        return *this;
    }
    // Effect by letter ('0'..'9', 'A'..'Z'); extended effects with ext().
    Ev& fx(char letter, uint8_t param) { return effect(effect_letter(letter), param); }
    Ev& ext(uint8_t x, uint8_t param) { return effect(effect_extended(x), param); }
    Ev& effect(uint8_t number, uint8_t param) {
        e.effect = number;
        e.param = param;
        return *this;
    }
    operator SongEvent() const { return e; }
};

// Pitch bounds of linear songs in the tests (those of the embedded tune).
constexpr int32_t kLinearMin = -18432;
constexpr int32_t kLinearMax = 24576;

// A linear-frequency song: `channels` channels, `patterns` patterns of `rows` empty rows
// each, the order list 0, 1, ..., speed 6, tempo 125, all channels centred, and one
// instrument whose one sample (volume 48, panning 100, card addresses 0x100..0x1FF, forward
// loop from 0x180) every note plays.
Song basic_song(uint32_t channels = 4, uint32_t patterns = 1, uint32_t rows = 16);

// Puts `event` into row `row` of pattern `pattern`, keeping the row's channel order.
void put(Song& song, uint32_t pattern, uint32_t row, SongEvent event);

class SongFixture {
  public:
    SongFixture() = default;
    SongFixture(const SongFixture&) = delete;
    SongFixture& operator=(const SongFixture&) = delete;

    // Writes the image and prepares the work area: zeroed, masterVolume 64, activeVoices as
    // a card reset for the song would set it (channels, at least 14), header copy, decoded
    // samples, tables, and the song reset to `startOrder`.
    void load(const Song& song, uint32_t startOrder = 0);

    // One tick: first what the voice programming does with the requests of the previous
    // tick (stopVoice and loadAddresses cleared, startOffset -1), then sequencer_tick.
    void tick();
    void ticks(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) tick();
    }
    // Ticks until `n` rows have been read; gives (orderPosition, currentRow) of each.
    std::vector<std::pair<uint32_t, uint32_t>> rows(uint32_t n);

    ChannelState& channel(uint32_t c) { return work_area().channels[c]; }
    PlayerState& player() { return state(); }
    std::vector<uint8_t>& image() { return image_; }

  private:
    std::vector<uint8_t> image_;
    alignas(64) uint8_t block_[PLAYER_WORK_AREA_SIZE];
};

}  // namespace kvt::test

#endif
