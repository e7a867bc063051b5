// channel_steps.h - the steps of a tick that act on one channel, in the order the sequencer
// takes them: the tick copies of the lasting values; on a row with an event, the trigger,
// then the volume-column row handler, then the effect row handler; on every tick the
// volume-column tick handler, then the effect tick handler, then the channel output.
//
// Inline: they run for every channel on every tick, and the sequencer is their one caller in
// the player. The effect tests drive the handlers through the same steps.
#ifndef KVT_PLAYER_CHANNEL_STEPS_H
#define KVT_PLAYER_CHANNEL_STEPS_H

#include "player/effect_table.h"
#include "player/module_image.h"
#include "player/work_area.h"

namespace kvt {

// At the start of a tick, every effect works on a copy of the lasting volume, panning and
// pitch, so that what it does for one tick (vibrato, tremolo, arpeggio) does not last.
inline void copy_kept_values(ChannelState& channel) {
    channel.tickVolume = channel.volume;
    channel.tickPanning = channel.panning;
    channel.tickPeriod = channel.period;
}

// The row handlers of the event in the state's event fields, after its trigger: the
// volume-column command (from the high digit of eventVolume, which keeps the low digit),
// then the effect, which becomes the channel's active effect.
inline void run_row_handlers(ChannelState& channel) {
    PlayerState& s = state();
    channel.activeVolumeCommand = static_cast<uint8_t>(s.eventVolume >> 4);
    s.eventVolume &= 0x0F;
    dispatch_effect(kVolumeRowBase + channel.activeVolumeCommand, channel);
    if (s.eventEffect < kNoEffect) {
        channel.activeEffect = s.eventEffect;
        dispatch_effect(kEffectRowBase + s.eventEffect, channel);
    }
}

// Runs a handler unless it is the empty one: most channels have no volume-column command on
// most ticks, and the call alone costs more than the test. Gives whether it ran.
inline bool run_handler(uint32_t index, ChannelState& channel) {
    const EffectHandler handler = kEffectDispatchTable[index];
    if (handler == effect_nothing) return false;
    handler(channel);
    return true;
}

// Whether the channel's volume-column command or active effect has a tick handler other than
// the empty one.
inline bool has_tick_handlers(const ChannelState& channel) {
    if (kEffectDispatchTable[kVolumeTickBase + channel.activeVolumeCommand] != effect_nothing)
        return true;
    return channel.activeEffect < kNoEffect &&
           kEffectDispatchTable[kEffectTickBase + channel.activeEffect] != effect_nothing;
}

// The tick handlers of the channel's volume-column command and active effect. Gives whether
// any ran.
inline bool run_tick_handlers(ChannelState& channel) {
    bool ran = run_handler(kVolumeTickBase + channel.activeVolumeCommand, channel);
    if (channel.activeEffect < kNoEffect)
        ran = run_handler(kEffectTickBase + channel.activeEffect, channel) || ran;
    return ran;
}

}  // namespace kvt

#endif
