// effects_pitch.cpp - the commands that move a channel's pitch: arpeggio, the portamentos
// (normal, fine, extra fine), tone portamento with glissando, vibrato and its waveform, and
// the volume-column commands Ax, Bx and Fx.
//
// A slide changes the lasting period and copies it into tickPeriod; arpeggio, vibrato and
// glissando colour the current tick only and change tickPeriod alone. Every amount is in
// pitch units (a larger value is a lower pitch), the same in both pitch modes; only
// arpeggio and glissando tell the modes apart.
#include <stdint.h>

#include "player/effect_common.h"
#include "player/effect_handlers.h"
#include "player/pitch.h"

namespace kvt {

namespace {

inline uint8_t high_digit(uint8_t p) {
    return static_cast<uint8_t>(p >> 4);
}
inline uint8_t low_digit(uint8_t p) {
    return static_cast<uint8_t>(p & 0x0F);
}

// A slide of the lasting pitch by `amount`, within minPeriod..maxPeriod.
inline void slide_period(ChannelState& channel, int32_t amount) {
    channel.period = clamp_period(song(), channel.period + amount);
    channel.tickPeriod = channel.period;
}

}  // namespace

void arpeggio_row(ChannelState& channel) {
    uint8_t p = state().eventParam;
    if (p == 0) {
        // 000 is "no effect": no tick handler runs, and the step stays where it was.
        channel.activeEffect = kNoActiveEffect;
        return;
    }
    channel.arpeggioOffsets[0] = 0;
    channel.arpeggioOffsets[1] = high_digit(p);
    channel.arpeggioOffsets[2] = low_digit(p);
}

void arpeggio_tick(ChannelState& channel) {
    uint32_t k = channel.arpeggioOffsets[channel.arpeggioStep] & 0x0Fu;
    if (linear_mode(song())) {
        channel.tickPeriod =
            clamp_period(song(), channel.tickPeriod - static_cast<int32_t>(256 * k));
    } else {
        // A period times 2^(-k/12); the product needs more than 32 bits.
        uint64_t scaled =
            static_cast<uint64_t>(static_cast<uint32_t>(channel.tickPeriod)) * kSemitoneFactors[k];
        channel.tickPeriod =
            clamp_period(song(), static_cast<int32_t>(static_cast<uint32_t>(scaled >> 15)));
    }
    // The step runs on across rows until a new sample starts, so at a speed that is not a
    // multiple of 3 the next row picks up the cycle where this one left it.
    channel.arpeggioStep =
        static_cast<uint8_t>(channel.arpeggioStep >= 2 ? 0 : channel.arpeggioStep + 1);
}

void porta_up_row(ChannelState& channel) {
    uint8_t p = state().eventParam;
    if (p != 0) channel.portaUpMemory = 16 * static_cast<int32_t>(p);
}

void porta_down_row(ChannelState& channel) {
    uint8_t p = state().eventParam;
    if (p != 0) channel.portaDownMemory = 16 * static_cast<int32_t>(p);
}

void porta_up_tick(ChannelState& channel) {
    if (is_later_tick()) slide_period(channel, -channel.portaUpMemory);
}

void porta_down_tick(ChannelState& channel) {
    if (is_later_tick()) slide_period(channel, channel.portaDownMemory);
}

void tone_porta_row(ChannelState& channel) {
    uint8_t p = state().eventParam;
    if (p != 0) channel.portaSpeed = 16 * static_cast<int32_t>(p);
}

void tone_porta_tick(ChannelState& channel) {
    int32_t p = channel.period;
    int32_t target = channel.portaTarget;
    if (is_later_tick() && p != target) {
        if (p > target) {
            p -= channel.portaSpeed;
            if (p < target) p = target;
        } else {
            p += channel.portaSpeed;
            if (p > target) p = target;
        }
    }
    // Tone portamento is never clamped: it only ever moves toward a note's own pitch.
    channel.period = p;
    // With glissando the sounding pitch jumps between the sample's semitones while period
    // keeps sliding smoothly underneath. This runs on the row tick as well.
    channel.tickPeriod = channel.glissando == 0 ? p : round_to_semitone(p, channel.samplePitch);
}

void vibrato_row(ChannelState& channel) {
    uint8_t p = state().eventParam;
    if (low_digit(p) != 0) channel.vibratoDepth = static_cast<uint8_t>(4 * low_digit(p));
    if (high_digit(p) != 0) channel.vibratoSpeed = static_cast<uint8_t>(4 * high_digit(p));
}

void vibrato_tick(ChannelState& channel) {
    int32_t w = waveform_value(channel.vibratoWave, channel.vibratoPos);
    // Arithmetic shift: rounds toward minus infinity. A positive value lowers the pitch, so
    // a sine vibrato starts by going down.
    int32_t offset = (w * static_cast<int32_t>(channel.vibratoDepth)) >> 3;
    channel.tickPeriod = clamp_period(song(), channel.tickPeriod + offset);
    if (is_later_tick()) {
        channel.vibratoPos = static_cast<uint8_t>(channel.vibratoPos + channel.vibratoSpeed);
    }
}

void extra_fine_porta_row(ChannelState& channel) {
    uint8_t p = state().eventParam;
    uint8_t y = low_digit(p);
    switch (high_digit(p)) {
        case 1:
            if (y != 0) channel.extraFineUpMemory = y;
            slide_period(channel, -4 * static_cast<int32_t>(channel.extraFineUpMemory));
            break;
        case 2:
            if (y != 0) channel.extraFineDownMemory = y;
            slide_period(channel, 4 * static_cast<int32_t>(channel.extraFineDownMemory));
            break;
        default:  // X0y and X3y..XFy do nothing
            break;
    }
}

void fine_porta_up_row(ChannelState& channel) {
    uint8_t x = state().eventParam;
    if (x != 0) channel.finePortaUpMemory = x;
    slide_period(channel, -16 * static_cast<int32_t>(channel.finePortaUpMemory));
}

void fine_porta_down_row(ChannelState& channel) {
    uint8_t x = state().eventParam;
    if (x != 0) channel.finePortaDownMemory = x;
    slide_period(channel, 16 * static_cast<int32_t>(channel.finePortaDownMemory));
}

void glissando_row(ChannelState& channel) {
    channel.glissando = state().eventParam;
}

void vibrato_wave_row(ChannelState& channel) {
    // Only the two low bits count: E44 is the sine again, and there is no "no retrigger" bit.
    channel.vibratoWave = static_cast<uint8_t>(state().eventParam & 3);
}

void volume_column_vibrato_speed_row(ChannelState& channel) {
    uint8_t x = state().eventVolume;
    if (x != 0) channel.vibratoSpeed = static_cast<uint8_t>(4 * x);
}

void volume_column_vibrato_row(ChannelState& channel) {
    uint8_t x = state().eventVolume;
    if (x != 0) channel.vibratoDepth = static_cast<uint8_t>(4 * x);
}

void volume_column_tone_porta_row(ChannelState& channel) {
    uint8_t x = state().eventVolume;
    // The volume column's step is coarse: a whole semitone per unit in linear mode.
    if (x != 0) channel.portaSpeed = 256 * static_cast<int32_t>(x);
}

}  // namespace kvt
