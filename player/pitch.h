// pitch.h - the pitch model: notes to pitch values in linear or period mode, the song's pitch
// bounds, the glissando rounding and the card's frequency-control value.
//
// A pitch value is a signed 32-bit number; a larger value is a lower pitch. Linear mode
// counts 1/256 semitone with 0 at note 49; period mode holds a period, 6848 at note 49.
// Everything is integer: the exponential is three table lookups and two multiplications.
#ifndef KVT_PLAYER_PITCH_H
#define KVT_PLAYER_PITCH_H

#include <stdint.h>

#include "player/module_image.h"
#include "player/work_area.h"

namespace kvt {

// One factor table per hexadecimal digit of a 16-bit pitch argument. `fine`, `sixteenth` and
// `semitone` are factors in units of 1/32768 for 1/256, 1/16 and 1 semitone per step of their
// digit; `hexade` steps by 16 semitones and holds 6848 (note 49's period) at index 8.
// `semitone` doubles as the arpeggio's period-mode transposition: (period * F(k)) >> 15.
struct PitchTables {
    uint16_t fine[16];       // round(32768 * 2^(-k / 3072)), digit bits 0..3
    uint16_t sixteenth[16];  // round(32768 * 2^(-k / 192)), digit bits 4..7
    uint16_t semitone[16];   // round(32768 * 2^(-k / 12)), digit bits 8..11
    uint32_t hexade[16];     // round(6848 * 2^(16 * (8 - k) / 12)), digit bits 12..15
};

inline constexpr PitchTables kPitchTables = {
    {32768, 32761, 32753, 32746, 32738, 32731, 32724, 32716, 32709, 32702, 32694, 32687, 32679,
     32672, 32665, 32657},
    {32768, 32650, 32532, 32415, 32298, 32182, 32066, 31950, 31835, 31720, 31606, 31492, 31379,
     31266, 31153, 31041},
    {32768, 30929, 29193, 27554, 26008, 24548, 23170, 21870, 20643, 19484, 18390, 17358, 16384,
     15464, 14596, 13777},
    {11131415, 4417505, 1753088, 695713, 276094, 109568, 43482, 17256, 6848, 2718, 1078, 428, 170,
     67, 27, 11},
};

// The semitone factors F(k) = round(32768 * 2^(-k / 12)) by which the arpeggio transposes a
// period in period mode.
inline constexpr const uint16_t (&kSemitoneFactors)[16] = kPitchTables.semitone;

// About 6848 * 2^(-x / 3072), where only x modulo 2^16, read as signed 16-bit, counts.
// Truncation after each product can leave it a few units low (x = 1 gives 6846).
// Inline, like clamp_period and period_to_frequency: every channel runs them on every tick,
// on the work area the caller has already loaded.
// The first of the three products, hexade x semitone cut back by 15 bits, for each value of
// the argument's top byte: the exponential then takes one lookup and two multiplications,
// with the same result to the last bit as the four-table product.
struct PitchTopByteTable {
    uint32_t value[256];
};

constexpr uint32_t pitch_scale(uint32_t v, uint32_t factor) {
    // A 32x32->64-bit multiply (one instruction on a 386) cut back by 15 bits.
    return static_cast<uint32_t>((static_cast<uint64_t>(v) * factor) >> 15);
}

constexpr PitchTopByteTable make_pitch_top_byte_table() {
    PitchTopByteTable t{};
    for (uint32_t b = 0; b < 256; ++b) {
        t.value[b] = pitch_scale(kPitchTables.hexade[b >> 4], kPitchTables.semitone[b & 0xF]);
    }
    return t;
}

inline constexpr PitchTopByteTable kPitchTopByte = make_pitch_top_byte_table();

inline uint32_t pitch_exp(int32_t x) {
    // Adding 0x8000 maps the signed 16-bit range in order onto 0..65535.
    const uint32_t u = (static_cast<uint32_t>(x) + 0x8000u) & 0xFFFFu;
    uint32_t v = kPitchTopByte.value[u >> 8];
    v = pitch_scale(v, kPitchTables.sixteenth[(u >> 4) & 0xF]);
    v = pitch_scale(v, kPitchTables.fine[u & 0xF]);
    return v;
}

constexpr uint32_t kLinearDivisor = 494;     // 6848 * voices / 494 is note 49's frequency value
constexpr uint32_t kPeriodDividend = 94929;  // 6848^2 / 494, so both modes agree
constexpr uint32_t kSmallestDividedPeriod = 100;

// The song's pitch mode: linear (header flag linearFrequencies) or period.
inline bool linear_mode(const ModuleHeaderCopy& h) {
    return (h.flags & kFlagLinearFrequencies) != 0;
}

// v limited to the song's minPeriod..maxPeriod (signed comparisons, minimum first).
inline int32_t clamp_period(const ModuleHeaderCopy& h, int32_t v) {
    if (v <= h.minPeriod) v = h.minPeriod;
    if (v >= h.maxPeriod) v = h.maxPeriod;
    return v;
}

// The period mode's frequency value for pitch p at `voices`, before bit 0 is cleared. Below
// 100 the value passes through undivided, as the card's register would take it.
inline uint32_t period_mode_value(int32_t p, uint32_t voices) {
    const uint32_t period = static_cast<uint32_t>(p);
    return period >= kSmallestDividedPeriod ? kPeriodDividend * voices / period : period;
}

// The card's frequency-control value for pitch p at the card's activeVoices; bit 0 is clear.
inline uint16_t period_to_frequency(const PlayerWorkArea& area, int32_t p) {
    const uint32_t voices = area.state.activeVoices;
    const uint32_t v = linear_mode(area.header) ? pitch_exp(p) * voices / kLinearDivisor
                                                : period_mode_value(p, voices);
    return static_cast<uint16_t>(v & ~1u);
}

// voices / 494 for each voice count 0..63 as a multiplier in units of 2^-33, rounded up:
// (pitch_exp(p) * multiplier) >> 33 is pitch_exp(p) * voices / 494 for every pitch, as the
// test of every value of pitch_exp shows, with one multiplication in place of a multiplication
// and a division. The voice count is at most 32; the table reaches 63 for the mask that keeps
// its index inside.
struct LinearMultipliers {
    uint32_t value[64];
};

constexpr LinearMultipliers make_linear_multipliers() {
    LinearMultipliers t{};
    for (uint32_t v = 0; v < 64; ++v) {
        t.value[v] =
            static_cast<uint32_t>(((uint64_t{v} << 33) + kLinearDivisor - 1) / kLinearDivisor);
    }
    return t;
}

inline constexpr LinearMultipliers kLinearMultipliers = make_linear_multipliers();

inline uint32_t linear_multiplier(uint32_t voices) {
    return kLinearMultipliers.value[voices & 63u];
}

// period_to_frequency under the work area's frequencySetting, with its multiplier.
inline uint16_t setting_frequency(const PlayerWorkArea& area, int32_t p) {
    const uint32_t v =
        linear_mode(area.header)
            ? static_cast<uint32_t>((uint64_t{pitch_exp(p)} * area.frequencyMultiplier) >> 33)
            : period_mode_value(p, area.state.activeVoices);
    return static_cast<uint16_t>(v & ~1u);
}

// What a frequency value depends on besides the pitch: the card's voice count and the song's
// pitch mode. Bit 31 is always set (the voice count is at most 32), so the setting of a work
// area cleared to zero matches none.
inline uint32_t frequency_setting(const PlayerWorkArea& area) {
    return 0x80000000u | area.state.activeVoices << 1 | (linear_mode(area.header) ? 1u : 0u);
}

// Makes every channel's memo a true pair under `setting`: pitch 0 and its value. The card
// frequencies that the output memos left in the records belong to the old setting: their
// pitch halves are dropped.
inline void refill_frequency_memos(PlayerWorkArea& area, uint32_t setting) {
    area.frequencyMultiplier = linear_multiplier(area.state.activeVoices);
    const uint16_t frequency = setting_frequency(area, 0);
    for (ChannelMemos& m : area.channelMemos) {
        m.frequency = FrequencyMemo{0, frequency};
        m.output.pitchKept = 0;
        m.output.rests = 0;
    }
    area.frequencySetting = setting;
}

// period_to_frequency through the channel's memo, which is a true pair under the work area's
// present setting: its pitch gives its value again; any other pitch is converted and kept.
inline uint16_t memo_frequency(const PlayerWorkArea& area, FrequencyMemo& memo, int32_t p) {
    if (memo.period != p) {
        memo.period = p;
        memo.frequency = setting_frequency(area, p);
    }
    return memo.frequency;
}

// Pitch value of note index n (0..95, note 1 is 0) for a sample's relative pitch r (1/256
// semitone, positive is higher), in the song's mode (header flag linearFrequencies).
int32_t note_pitch(uint32_t n, int16_t r);

// The note of the sample (relative pitch r) nearest to pitch p; halfway goes to the lower
// note. In period mode always one of the sample's 96 note periods.
int32_t round_to_semitone(int32_t p, int16_t r);

}  // namespace kvt

#endif
