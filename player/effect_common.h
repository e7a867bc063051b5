// effect_common.h - small pieces shared by the effect handlers: which tick this is, the
// saturating volume and panning steps, and the waveform lookup.
#ifndef KVT_PLAYER_EFFECT_COMMON_H
#define KVT_PLAYER_EFFECT_COMMON_H

#include <stdint.h>

#include "player/work_area.h"

namespace kvt {

constexpr uint32_t kMaxVolume = 64;
constexpr uint32_t kMaxPanning = 255;

// The later ticks are all ticks but the one that read the row; the repeats of a pattern
// delay count among them although their tickCounter starts at 0 again.
inline bool is_later_tick() {
    return state().rowTick == 0;
}

// Volume moved by a step, saturating at 0 and 64.
inline uint8_t volume_plus(uint32_t volume, uint32_t step) {
    uint32_t v = volume + step;
    return static_cast<uint8_t>(v > kMaxVolume ? kMaxVolume : v);
}
inline uint8_t volume_minus(uint32_t volume, uint32_t step) {
    return static_cast<uint8_t>(step >= volume ? 0 : volume - step);
}
// A volume given as a parameter: anything above 64 counts as 64.
inline uint8_t volume_limited(uint32_t value) {
    return static_cast<uint8_t>(value > kMaxVolume ? kMaxVolume : value);
}

// Panning moved by a step, saturating at 0 and 255.
inline uint8_t panning_plus(uint32_t panning, uint32_t step) {
    uint32_t p = panning + step;
    return static_cast<uint8_t>(p > kMaxPanning ? kMaxPanning : p);
}
inline uint8_t panning_minus(uint32_t panning, uint32_t step) {
    return static_cast<uint8_t>(step >= panning ? 0 : panning - step);
}

// Every writer of the lasting volume or panning also writes this tick's copy.
inline void store_volume(ChannelState& channel, uint8_t volume) {
    channel.volume = volume;
    channel.tickVolume = volume;
}
inline void store_panning(ChannelState& channel, uint8_t panning) {
    channel.panning = panning;
    channel.tickPanning = panning;
}

// Entry `position` of waveform `wave` (0..3): a signed value from -64 to 64.
inline int32_t waveform_value(uint8_t wave, uint8_t position) {
    return work_area().waveformTables[(wave & 3u) * kWaveformLength + position];
}

}  // namespace kvt

#endif
