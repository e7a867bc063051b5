// gf1_chip.h - the GF1 synthesiser: 1 MiB of sample memory, 32 voices, the mixer.
//
// The chip is driven by register number (see gus/registers.h) for a given voice; the port
// protocol that selects voice and register lives in gus_card.h. render() runs the chip for a
// number of output frames at its own rate, 617,400 / active voices per second.
//
// Behaviour where cards and their emulations leave a choice, and what we chose:
// - Every frame each active voice (1) contributes the sample at its position, linearly
//   interpolated with the next sample in memory by the 9-bit fraction, times its volume,
//   (2) moves if it runs, (3) steps its ramp if that runs. Interpolation is always on, as the
//   card's documentation describes it; the partner of the last sample is the next memory
//   location, not the loop start.
// - A stopped voice still sounds: it keeps giving the sample at its position times its
//   volume, as measured on real cards. Voices at and above the active count neither sound
//   nor move.
// - Active voices decode from bits 4..0 (+1), at least 14; a reset sets 14.
// - A reset (register 0x4C bit 0 clear) stops every voice and ramp, sets volumes to 0 and
//   pans to 7, keeps locations, frequencies and DRAM. While bit 0 is clear nothing moves;
//   with bit 0 set the voices run, and they are heard only while the DAC bit (1) is also set
//   and the board's line output is enabled (mix control bit 1 clear).
// - Output level and clipping: unity gain (a full-scale sample at full volume and pan hard
//   left gives full scale on the left), voices summed and saturated to 16 bits as a DAC
//   saturates. Several loud voices therefore clip, as they do on the card; mixing quieter is
//   the song's business, and a hidden attenuation would make every song quieter than the
//   card plays it.
#ifndef KVT_HARDWARE_GF1_CHIP_H
#define KVT_HARDWARE_GF1_CHIP_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gus/registers.h"
#include "hardware/gf1_voice.h"

namespace kvt {

class Gf1Chip {
  public:
    Gf1Chip();

    // Register writes, for the given voice (ignored by global registers). 8-bit registers
    // through write8, 16-bit ones through write16; a write to a register of the other width
    // or to a number the chip does not have is ignored.
    void write8(uint8_t voice, uint8_t reg, uint8_t value);
    void write16(uint8_t voice, uint8_t reg, uint16_t value);
    // True for the 16-bit registers (by write or read number).
    static bool is_wide(uint8_t reg);
    // Register reads by read number (voice registers + 0x80, globals as they are). Gives
    // false for numbers without a read-back.
    bool read(uint8_t voice, uint8_t reg, uint16_t& value) const;

    // The byte at the DRAM address held in registers 0x43/0x44 (the address does not move).
    uint8_t dram_read() const { return dram_[dram_address_]; }
    void dram_write(uint8_t value) {
        dram_[dram_address_] = value;
        // The byte past the end mirrors address 0: the interpolation partner of the last
        // location is the first one, and the mixer reads it without wrapping the address.
        if (dram_address_ == 0) dram_[gf1::kDramSize] = value;
    }
    const uint8_t* dram() const { return dram_.data(); }

    void set_mix_control(uint8_t value) { mix_control_ = value; }

    uint32_t active_voices() const { return active_voices_; }
    const gf1::Gf1Voice& voice(uint32_t i) const { return voices_[i & 31]; }

    // Runs the chip for `frames` frames and writes them as interleaved 16-bit stereo.
    void render(int16_t* stereo, size_t frames);

    // Peak absolute contribution of each voice (before pan, 16-bit scale) since the last call.
    // The peaks are measured from the first call on (it gives zeros): a render that never
    // asks does not pay for them.
    std::array<uint16_t, gf1::kVoiceCount> take_voice_peaks();

  private:
    void reset_voices();
    void write_reset(uint8_t value);
    // Adds one voice's contribution for `frames` frames into the accumulators (gf1_mix.cpp).
    void mix_voice(gf1::Gf1Voice& v, uint32_t index, int32_t* acc, size_t frames);
    template <bool kWide, bool kMeter>
    void mix_voice_as(gf1::Gf1Voice& v, uint32_t index, int32_t* acc, size_t frames);

    std::vector<uint8_t> dram_;  // kDramSize bytes and the mirror of byte 0
    std::array<gf1::Gf1Voice, gf1::kVoiceCount> voices_{};
    std::array<uint16_t, gf1::kVoiceCount> peaks_{};
    uint32_t dram_address_ = 0;
    uint32_t active_voices_ = gf1::kMinActiveVoices;
    uint8_t active_voices_register_ = 0xCD;
    uint8_t reset_ = 0;
    uint8_t mix_control_ = gf1::kMixPowerUp;
    bool metering_ = false;
};

}  // namespace kvt

#endif
