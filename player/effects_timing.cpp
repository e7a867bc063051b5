// effects_timing.cpp - the commands that act at chosen ticks or on the note's timeline:
// key-off at a tick (Kxx), set envelope position (Lxx), retrigger (E9x), multi retrigger
// (Rxy) and the sync commands (Sxx, EFx).
#include <stdint.h>

#include "player/effect_common.h"
#include "player/effect_handlers.h"
#include "player/module_image.h"
#include "player/shared_access.h"

namespace kvt {

namespace {

// Places `ticks` on an envelope: the point whose span holds it and the ticks into that span.
// The walk ignores sustain and loop; a position at or past the last point holds there at 0.
void place_on_envelope(const Envelope& envelope, uint32_t ticks, uint32_t& point, uint16_t& tick) {
    uint32_t r = ticks;
    uint32_t i = 0;
    uint32_t end = envelope.end();
    while (i != end) {
        uint32_t length = envelope.point(i).length();
        // A segment of length 0 (only a bad image has one) lasts one tick when the envelope
        // plays, so it takes one tick here too and Lxx lands where play would have got to.
        if (length == 0) length = 1;
        if (r < length) break;
        r -= length;
        ++i;
    }
    if (i == end) r = 0;
    point = i;
    tick = static_cast<uint16_t>(r);
}

// The volume that multi retrigger's mode x makes of v, before limiting to 0..64.
int32_t retrigger_volume(uint8_t mode, int32_t v) {
    switch (mode) {
        case 1:
            return v - 1;
        case 2:
            return v - 2;
        case 3:
            return v - 4;
        case 4:
            return v - 8;
        case 5:
            return v - 16;
        case 6:
            return (v + (v >> 2)) >> 1;  // about five eighths: 64 gives 40
        case 7:
            return v >> 1;
        case 9:
            return v + 1;
        case 10:
            return v + 2;
        case 11:
            return v + 4;
        case 12:
            return v + 8;
        case 13:
            return v + 16;
        case 14:
            return v + (v >> 1);
        case 15:
            return 2 * v;
        default:
            return v;  // 0 and 8 leave the volume alone
    }
}

}  // namespace

void key_off_row(ChannelState& channel) {
    channel.effectTick = state().eventParam;
}

void key_off_tick(ChannelState& channel) {
    // Only on a later tick: K00 does nothing on a row read normally, but acts on the first
    // tick of each repeat of a pattern delay.
    if (is_later_tick() && state().tickCounter == channel.effectTick) {
        channel.keyOn = 0;
        forget_channel_output(channel);
    }
}

void set_envelope_position_row(ChannelState& channel) {
    if (channel.instrument == nullptr) return;  // no instrument has played on this channel
    InstrumentRecord record{channel.instrument};
    uint32_t ticks = state().eventParam;
    place_on_envelope(record.volumeEnvelope(), ticks, channel.volEnvPoint, channel.volEnvTick);
    place_on_envelope(record.panningEnvelope(), ticks, channel.panEnvPoint, channel.panEnvTick);
    forget_channel_output(channel);
}

void retrigger_row(ChannelState& channel) {
    channel.effectTick = state().eventParam;
}

void retrigger_tick(ChannelState& channel) {
    // Tick 0 is a multiple of every interval, so the row tick restarts too, note or not.
    uint8_t interval = channel.effectTick;
    if (interval != 0 && state().tickCounter % interval == 0) {
        channel.startOffset = 0;
        work_area().voiceRequests = 1;
    }
}

void multi_retrigger_row(ChannelState& channel) {
    uint8_t p = state().eventParam;
    if (p == 0) return;  // R00 keeps the settings and the rhythm running across rows
    channel.retrigInterval = static_cast<uint8_t>(p & 0x0F);
    channel.retrigVolumeMode = static_cast<uint8_t>(p >> 4);
    channel.retrigCounter = 0;
}

void multi_retrigger_tick(ChannelState& channel) {
    // The counter is compared before it counts, so the restarts fall every y + 1 ticks,
    // first at tick y; with y = 0 on every tick.
    uint8_t c = channel.retrigCounter;
    channel.retrigCounter = static_cast<uint8_t>(c + 1);
    if (c != channel.retrigInterval) return;
    channel.retrigCounter = 0;
    channel.startOffset = 0;
    work_area().voiceRequests = 1;
    uint8_t mode = channel.retrigVolumeMode;
    if (mode == 0 || mode == 8) return;
    int32_t v = retrigger_volume(mode, channel.volume);
    if (v < 0) v = 0;
    store_volume(channel, volume_limited(static_cast<uint32_t>(v)));
}

void sync_row(ChannelState&) {
    // The calling program reads the value while the song plays: one store.
    store_shared(state().syncValue, state().eventParam);
}

}  // namespace kvt
