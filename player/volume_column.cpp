// volume_column.cpp - the volume-column commands of the volume and panning family: set
// volume, the slides 6x and 7x, the fine slides 8x and 9x, set panning Cx and the panning
// slides Dx and Ex. (Ax, Bx and Fx are pitch commands, in effects_pitch.cpp.)
//
// The row handlers find x, the low nibble of the volume byte, in eventVolume; the command
// itself, the high nibble, is in the channel's activeVolumeCommand. The slides keep x in
// volumeColumnParam without any memory: a slide by 0 slides by 0.
#include <stdint.h>

#include "player/effect_common.h"
#include "player/effect_handlers.h"

namespace kvt {

void volume_column_set_volume_row(ChannelState& channel) {
    // Bytes 0x10..0x4F give 0..63: four commands that together hold six bits of volume.
    uint32_t high = channel.activeVolumeCommand - 1u;
    store_volume(channel, static_cast<uint8_t>((high << 4) | state().eventVolume));
}

void volume_column_set_volume_64_row(ChannelState& channel) {
    store_volume(channel, 64);
}

void volume_column_slide_row(ChannelState& channel) {
    channel.volumeColumnParam = state().eventVolume;
}

void volume_column_slide_down_tick(ChannelState& channel) {
    uint8_t v = channel.volume;
    if (is_later_tick()) v = volume_minus(v, channel.volumeColumnParam);
    store_volume(channel, v);
}

void volume_column_slide_up_tick(ChannelState& channel) {
    uint8_t v = channel.volume;
    if (is_later_tick()) v = volume_plus(v, channel.volumeColumnParam);
    store_volume(channel, v);
}

void volume_column_pan_left_tick(ChannelState& channel) {
    uint8_t q = channel.panning;
    if (is_later_tick()) q = panning_minus(q, channel.volumeColumnParam);
    store_panning(channel, q);
}

void volume_column_pan_right_tick(ChannelState& channel) {
    uint8_t q = channel.panning;
    if (is_later_tick()) q = panning_plus(q, channel.volumeColumnParam);
    store_panning(channel, q);
}

void volume_column_fine_down_row(ChannelState& channel) {
    store_volume(channel, volume_minus(channel.volume, state().eventVolume));
}

void volume_column_fine_up_row(ChannelState& channel) {
    store_volume(channel, volume_plus(channel.volume, state().eventVolume));
}

void volume_column_set_panning_row(ChannelState& channel) {
    store_panning(channel, static_cast<uint8_t>(17 * (state().eventVolume & 0x0F)));
}

}  // namespace kvt
