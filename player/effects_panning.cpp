// effects_panning.cpp - the commands that change a channel's panning: 8xx, E8x and the
// panning slide Pxy. Every result stays within 0 (left) .. 255 (right).
#include <stdint.h>

#include "player/effect_common.h"
#include "player/effect_handlers.h"

namespace kvt {

void set_panning_row(ChannelState& channel) {
    store_panning(channel, state().eventParam);
}

void set_panning_coarse_row(ChannelState& channel) {
    // 17 x x spreads the sixteen steps over the whole range: E8F is 255, E88 is 136.
    store_panning(channel, static_cast<uint8_t>(17 * (state().eventParam & 0x0F)));
}

void panning_slide_row(ChannelState& channel) {
    uint8_t p = state().eventParam;
    if (p != 0) channel.panSlideMemory = p;
}

void panning_slide_tick(ChannelState& channel) {
    uint8_t q = channel.panning;
    uint8_t m = channel.panSlideMemory;
    // The digits point the other way than in the volume slide: the high digit moves left
    // (the value falls), the low digit right. With both set only the high digit counts.
    if (is_later_tick()) q = (m >> 4) != 0 ? panning_minus(q, m >> 4u) : panning_plus(q, m);
    store_panning(channel, q);
}

}  // namespace kvt
