// effects_volume.cpp - the commands that change a channel's volume or the song's global
// volume: volume slides (alone and as the second half of 5xy and 6xy), tremolo, tremor, set
// volume, the fine slides, note cut, and the global volume and its slide.
//
// Every result stays within 0..64. A command that sets the lasting volume also sets this
// tick's copy; tremolo and tremor colour the current tick only and leave volume alone.
#include <stdint.h>

#include "player/effect_common.h"
#include "player/effect_handlers.h"

namespace kvt {

namespace {

// One step of a slide with memory m: up by its high digit when that is not 0, otherwise
// down by the low digit. When both digits are set only the upward slide counts.
inline uint8_t slide_step(uint8_t value, uint8_t m) {
    return (m >> 4) != 0 ? volume_plus(value, m >> 4u) : volume_minus(value, m & 0x0Fu);
}

}  // namespace

void volume_slide_row(ChannelState& channel) {
    // Axy, 5xy and 6xy share this one memory.
    uint8_t p = state().eventParam;
    if (p != 0) channel.volumeSlideMemory = p;
}

void volume_slide_tick(ChannelState& channel) {
    uint8_t v = channel.volume;
    if (is_later_tick()) v = slide_step(v, channel.volumeSlideMemory);
    store_volume(channel, v);
}

void tone_porta_volume_slide_tick(ChannelState& channel) {
    tone_porta_tick(channel);
    volume_slide_tick(channel);
}

void vibrato_volume_slide_tick(ChannelState& channel) {
    vibrato_tick(channel);
    volume_slide_tick(channel);
}

void tremolo_row(ChannelState& channel) {
    uint8_t p = state().eventParam;
    if ((p & 0x0F) != 0) channel.tremoloDepth = static_cast<uint8_t>(4 * (p & 0x0F));
    if ((p >> 4) != 0) channel.tremoloSpeed = static_cast<uint8_t>(4 * (p >> 4));
}

void tremolo_tick(ChannelState& channel) {
    int32_t w = waveform_value(channel.tremoloWave, channel.tremoloPos);
    // Arithmetic shift of the signed product: at most +-60, rounding toward minus infinity.
    int32_t t = channel.tickVolume + ((w * static_cast<int32_t>(channel.tremoloDepth)) >> 6);
    if (t < 0) t = 0;
    if (t > static_cast<int32_t>(kMaxVolume)) t = kMaxVolume;
    channel.tickVolume = static_cast<uint8_t>(t);
    if (is_later_tick()) {
        channel.tremoloPos = static_cast<uint8_t>(channel.tremoloPos + channel.tremoloSpeed);
    }
}

void tremolo_wave_row(ChannelState& channel) {
    channel.tremoloWave = static_cast<uint8_t>(state().eventParam & 3);
}

void tremor_row(ChannelState& channel) {
    uint8_t p = state().eventParam;
    if (p == 0) return;  // T00 runs on with the cycle as it stands
    channel.tremorOnTime = static_cast<uint8_t>((p >> 4) + 1);
    channel.tremorPeriod = static_cast<uint8_t>((p >> 4) + (p & 0x0F) + 2);
    channel.tremorCounter = 0;
}

void tremor_tick(ChannelState& channel) {
    if (channel.tremorCounter >= channel.tremorOnTime) channel.tickVolume = 0;
    // The row tick does not count, so a cycle that runs on over several rows pauses for one
    // tick at the start of each row.
    if (is_later_tick()) {
        uint8_t next = static_cast<uint8_t>(channel.tremorCounter + 1);
        channel.tremorCounter = next == channel.tremorPeriod ? 0 : next;
    }
}

void set_volume_row(ChannelState& channel) {
    store_volume(channel, volume_limited(state().eventParam));
}

void fine_volume_up_row(ChannelState& channel) {
    uint8_t x = state().eventParam;
    if (x != 0) channel.fineVolumeUpMemory = x;
    store_volume(channel, volume_plus(channel.volume, channel.fineVolumeUpMemory));
}

void fine_volume_down_row(ChannelState& channel) {
    uint8_t x = state().eventParam;
    if (x != 0) channel.fineVolumeDownMemory = x;
    store_volume(channel, volume_minus(channel.volume, channel.fineVolumeDownMemory));
}

void note_cut_row(ChannelState& channel) {
    channel.effectTick = state().eventParam;
}

void note_cut_tick(ChannelState& channel) {
    // Only on a later tick: EC0 cuts nothing on a row read normally, but does cut on the
    // first tick of each repeat of a pattern delay.
    const PlayerState& s = state();
    if (is_later_tick() && s.tickCounter == channel.effectTick) store_volume(channel, 0);
}

void set_global_volume_row(ChannelState&) {
    state().globalVolume = volume_limited(state().eventParam);
}

void global_volume_slide_row(ChannelState& channel) {
    uint8_t p = state().eventParam;
    if (p != 0) channel.globalSlideMemory = p;
}

void global_volume_slide_tick(ChannelState& channel) {
    PlayerState& s = state();
    if (is_later_tick()) s.globalVolume = slide_step(s.globalVolume, channel.globalSlideMemory);
}

}  // namespace kvt
