// gf1_gain.h - how a voice's volume and pan position become gains on the card's output.
//
// Volume: the 12-bit index i = volume >> 4 is an exponent e (bits 11..8) and a mantissa m
// (bits 7..0); the chip's own law is (256 + m) * 2^(e - 24), linear within each octave, and
// that is what we use rather than the smooth 0.0235 dB-per-step curve emulators often take
// (they differ by at most 0.5 dB). The lowest octave (e = 0) lies below -90 dB, under the
// last bit of the 16-bit output, and counts as silence: a voice ramped to 0x0400 or reset to
// 0 then adds exactly nothing.
//
// Pan: constant power, the law the card's documentation claims for its 16 positions:
// left = cos t, right = sin t with t = (x + 1) * pi / 4, x = (p - 7) / 7 below 7 and
// (p - 7) / 8 from 7 up, so 7 is the exact centre (-3 dB each side) and 0 and 15 silence the
// other side. A linear law would leave a centred voice 6 dB down; a square-root law would
// not be centred at 7.
#ifndef KVT_HARDWARE_GF1_GAIN_H
#define KVT_HARDWARE_GF1_GAIN_H

#include <array>
#include <cstdint>

namespace kvt::gf1 {

// Gain of a 12-bit volume index in units of 2^-24 (1.0 = 1 << 24).
constexpr uint32_t volume_gain_q24(uint32_t index) {
    const uint32_t e = (index >> 8) & 15;
    const uint32_t m = index & 255;
    return e == 0 ? 0 : (256 + m) << e;
}

// Pan gains in units of 2^-15 (1.0 = 32768), rounded from the cos/sin law above.
struct PanGain {
    int32_t left;
    int32_t right;
};
constexpr std::array<PanGain, 16> kPanGains{{
    {32768, 0},
    {32562, 3669},
    {31946, 7292},
    {30929, 10823},
    {29523, 14218},
    {27745, 17434},
    {25619, 20431},
    {23170, 23170},
    {20788, 25330},
    {18205, 27246},
    {15447, 28899},
    {12540, 30274},
    {9512, 31357},
    {6393, 32138},
    {3212, 32610},
    {0, 32768},
}};

static_assert(volume_gain_q24(0xFFF) == 511u << 15, "full volume is 511/512");
static_assert(volume_gain_q24(0x0FF) == 0, "the lowest octave is silence");

}  // namespace kvt::gf1

#endif
