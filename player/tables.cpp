// tables.cpp - the two lookup tables player_init builds in the work area: VolumeTable (the
// card's logarithmic volumes) and WaveformTables (sine, rising ramp, square, falling ramp).
#include "player/song_setup.h"

namespace kvt {

namespace {

// round(64 * sin(pi * i / 128)) for i = 0..63: the first quarter of the sine, from which the
// other three quarters are mirrored, so no sine is computed.
constexpr int8_t kQuarterSine[64] = {
    0,  2,  3,  5,  6,  8,  9,  11, 12, 14, 16, 17, 19, 20, 22, 23, 24, 26, 27, 29, 30, 32,
    33, 34, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    56, 57, 58, 59, 59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64,
};

constexpr uint32_t kSine = 0;
constexpr uint32_t kRampUp = 1;
constexpr uint32_t kSquare = 2;
constexpr uint32_t kRampDown = 3;
constexpr int32_t kPeak = 64;

uint32_t significant_bits(uint32_t v) {
    uint32_t n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

int32_t sine_at(uint32_t p) {
    const uint32_t half = p & 127;
    int32_t v;
    if (half < 64) {
        v = kQuarterSine[half];
    } else if (half == 64) {
        v = kPeak;
    } else {
        v = kQuarterSine[128 - half];
    }
    return p < 128 ? v : -v;
}

int32_t ramp_up_at(uint32_t p) {
    // Reaches +64 at 127 and 128, then jumps to -63 and climbs back to 0.
    if (p <= 128) return static_cast<int32_t>((p + 1) / 2);
    return -static_cast<int32_t>((256 - p) / 2);
}

int32_t square_at(uint32_t p) {
    return (p >= 1 && p <= 128) ? kPeak : -kPeak;
}

}  // namespace

void build_volume_table() {
    uint16_t* table = work_area().volumeTable;
    table[0] = 0;
    for (uint32_t v = 1; v < 256; ++v) {
        // Exponent 6 + n above the bits of v below its leading one, left-aligned in 12 bits.
        const uint32_t n = significant_bits(v);
        table[v] = static_cast<uint16_t>(((6 + n) << 12) | ((v << (13 - n)) & 0xFFF));
    }
    table[256] = 0xEFFF;  // full volume: the largest value, not the next power of two
}

void build_waveform_tables() {
    int8_t* table = work_area().waveformTables;
    for (uint32_t p = 0; p < kWaveformLength; ++p) {
        table[kSine * kWaveformLength + p] = static_cast<int8_t>(sine_at(p));
        table[kRampUp * kWaveformLength + p] = static_cast<int8_t>(ramp_up_at(p));
        table[kSquare * kWaveformLength + p] = static_cast<int8_t>(square_at(p));
        table[kRampDown * kWaveformLength + p] = static_cast<int8_t>(-ramp_up_at(p));
    }
}

}  // namespace kvt
