// effect_table.h - the EffectDispatchTable: every effect and volume-column command is reached
// through it, row handlers and tick handlers side by side.
//
// Indices: 0x00-0x33 row handlers of effects (the stored effect number), 0x34-0x43 row
// handlers of volume-column commands (0x34 + high nibble), 0x44-0x77 tick handlers of
// effects (0x44 + effect number), 0x78-0x87 tick handlers of volume-column commands.
// Empty entries point at effect_nothing.
#ifndef KVT_PLAYER_EFFECT_TABLE_H
#define KVT_PLAYER_EFFECT_TABLE_H

#include <stdint.h>

#include "player/work_area.h"

namespace kvt {

// A handler works on one channel; the event fields and song state are in the work area.
using EffectHandler = void (*)(ChannelState& channel);

constexpr uint32_t kEffectRowBase = 0x00;
constexpr uint32_t kVolumeRowBase = 0x34;
constexpr uint32_t kEffectTickBase = 0x44;
constexpr uint32_t kVolumeTickBase = 0x78;
constexpr uint32_t kEffectTableSize = 136;

extern const EffectHandler kEffectDispatchTable[kEffectTableSize];

void effect_nothing(ChannelState& channel);

// Runs entry `index` (0..135) of the table for `channel`.
inline void dispatch_effect(uint32_t index, ChannelState& channel) {
    kEffectDispatchTable[index](channel);
}

}  // namespace kvt

#endif
