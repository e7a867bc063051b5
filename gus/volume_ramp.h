// volume_ramp.h - volume changes of the selected voice, inlined for the per-tick update:
// direct writes for small steps, hardware ramps for large ones.
#ifndef KVT_GUS_VOLUME_RAMP_H
#define KVT_GUS_VOLUME_RAMP_H

#include <stdint.h>

#include "gus/gf1_port.h"

namespace kvt::gf1 {

constexpr uint16_t kDirectWriteLimit = 0x1000;
constexpr uint16_t kLowestRampStart = 0x1000;
constexpr uint16_t kHighestRampEnd = 0xFC00;
constexpr uint8_t kSilenceStart = 0x04;
constexpr uint8_t kSilenceEnd = 0xFC;

// A hardware ramp of the selected voice between volumes lo <= hi, clamped to
// 0x1000..0xFC00, in the direction `control` gives.
[[gnu::always_inline]] inline void ramp_between(Port card, uint16_t lo, uint16_t hi,
                                                uint8_t control) {
    if (lo < kLowestRampStart) lo = kLowestRampStart;
    if (hi > kHighestRampEnd) hi = kHighestRampEnd;
    card.write8(kRampStart, static_cast<uint8_t>(lo >> 8));
    card.write8(kRampEnd, static_cast<uint8_t>(hi >> 8));
    card.write8_twice(kVolumeControl, control);
}

// Moves the selected voice's volume toward `target`: nothing when equal, a direct write for a
// difference below 0x1000, else a hardware ramp between limits clamped to 0x1000..0xFC00.
// `dataLow` is the card's 16-bit data port, card.at(kDataLowPort).
[[gnu::always_inline]] inline void ramp_volume(Port card, uint16_t dataLow, uint16_t target) {
    const uint16_t current = card.read16_at(dataLow, kVolume | kReadOffset);
    if (current == target) return;
    // The distance tested as one unsigned compare: most changes are small, and the bounds of a
    // ramp are needed only for the others.
    const uint32_t offset = static_cast<uint32_t>(target) - current + (kDirectWriteLimit - 1u);
    if (offset < 2u * kDirectWriteLimit - 1u) {
        card.write16_at(dataLow, kVolume, target);
        return;
    }
    // The ramp registers hold only a high byte, and the limits keep a ramp inside
    // 0x1000..0xFC00, so a ramp may stop short of its target: a later update finishes the
    // change by a direct write once the rest is below 0x1000. Each direction has its own
    // writes, so that the order of the bounds and the control value need no test of their own.
    if (target > current) {
        ramp_between(card, current, target, kRampUp);
    } else {
        ramp_between(card, target, current, kRampDown);
    }
}

inline void ramp_volume(Port card, uint16_t target) {
    ramp_volume(card, card.at(kDataLowPort), target);
}

// A downward ramp of the selected voice from its current volume to 0x0400.
inline void ramp_to_silence(Port card) {
    card.write8(kRampStart, kSilenceStart);
    card.write8(kRampEnd, kSilenceEnd);
    card.write8_twice(kVolumeControl, kRampDown);
}

}  // namespace kvt::gf1

#endif
