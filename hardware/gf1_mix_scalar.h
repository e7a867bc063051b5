// gf1_mix_scalar.h - one frame of a voice as the mixer computes it, shared by every kernel.
#ifndef KVT_HARDWARE_GF1_MIX_SCALAR_H
#define KVT_HARDWARE_GF1_MIX_SCALAR_H

#include <cstdint>

#include "hardware/gf1_mix_kernels.h"

namespace kvt::gf1 {

// The volume law of gf1_gain.h split for 32-bit arithmetic: a contribution is
// (sample * mult) >> shift, which is exactly (sample * volume_gain_q24(index)) >> 24
// because the gain is mult << e and shifting left by e then right by 24 is shifting right
// by 24 - e. mult is 0 in the lowest octave, where the gain is 0.
struct ScalarGain {
    int32_t mult;
    uint32_t shift;
};

inline ScalarGain scalar_gain(uint32_t volume) {
    const uint32_t index = volume >> 9;
    const uint32_t e = (index >> 8) & 15;
    const int32_t mult = e == 0 ? 0 : static_cast<int32_t>(256 + (index & 255));
    return {mult, 24 - e};
}

// The sample at a 20.9 position, interpolated with the next memory location by the 9-bit
// fraction.
template <bool kWide>
inline int32_t scalar_sample(const uint8_t* dram, uint32_t position) {
    // Positions are 29-bit, so the address is within the 20 bits of memory.
    const uint32_t a = position >> 9;
    const int32_t frac = static_cast<int32_t>(position & 511);
    if constexpr (kWide) {
        // A 16-bit voice's address is a word index: bits 19..18 pick the 256 KiB bank, bits
        // 16..0 the word within it, bit 17 is ignored; the next word wraps inside the bank.
        const uint32_t bank = a & 0xC0000;
        const uint32_t b0 = bank | ((a & 0x1FFFF) << 1);
        const uint32_t b1 = bank | (((a + 1) & 0x1FFFF) << 1);
        const int32_t s0 = static_cast<int16_t>(dram[b0] | (dram[b0 + 1] << 8));
        const int32_t s1 = static_cast<int16_t>(dram[b1] | (dram[b1 + 1] << 8));
        return s0 + (((s1 - s0) * frac) >> 9);
    } else {
        // The samples are b * 256, so ((s1 - s0) * frac) >> 9 is ((b1 - b0) * frac) >> 1;
        // the byte after memory mirrors byte 0.
        const int32_t b0 = static_cast<int8_t>(dram[a]);
        const int32_t b1 = static_cast<int8_t>(dram[a + 1]);
        return b0 * 256 + (((b1 - b0) * frac) >> 1);
    }
}

// Whether a 16-bit voice at positions from lo to hi reads a bank's last word, whose next word
// wraps to the bank's start; at any other word the next one is at the next address.
inline bool reaches_bank_end(uint32_t lo, uint32_t hi) {
    return (lo >> 26) != ((hi >> 9) + 1) >> 17;
}

}  // namespace kvt::gf1

#endif
