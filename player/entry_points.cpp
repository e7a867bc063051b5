// entry_points.cpp - the player's entry points: prepare, play, stop, volume and the getters.
#include "gus/gus.h"
#include "player/card_port.h"
#include "player/module_image.h"
#include "player/player.h"
#include "player/shared_access.h"
#include "player/song_setup.h"
#include "player/timer.h"
#include "player/work_area.h"

using namespace kvt;

namespace {

constexpr uint8_t kFullVolume = 64;
constexpr uint32_t kPortMask = 0x7FFFFFFFu;

void zero_work_area(void* area) {
    uint8_t* bytes = static_cast<uint8_t*>(area);
    for (uint32_t i = 0; i < PLAYER_WORK_AREA_SIZE; ++i) bytes[i] = 0;
}

}  // namespace

extern "C" {

uint32_t player_init(uint32_t options, void* area, uint32_t max_timer_period, void* image) {
    player_work_area = static_cast<PlayerWorkArea*>(area);
    zero_work_area(area);
    PlayerState& s = state();
    s.maxTimerPeriod = max_timer_period;
    s.masterVolume = kFullVolume;
    const uint32_t port = (options & PLAYER_OPTION_PORT_GIVEN) != 0 ? options : gus_find_port();
    s.gusPort = port & kPortMask;

    uint8_t* bytes = static_cast<uint8_t*>(image);
    const ModuleHeader stored{bytes};
    // The only check: nothing in the image is touched before it has passed.
    if (!stored.magicMatches()) return 0;
    copy_header(bytes);
    decode_delta_samples(bytes);
    gus_upload(card_port(), bytes + stored.sampleDataOffset(),
               stored.sample8Count() + 2 * stored.sample16Count());
    build_volume_table();
    build_waveform_tables();
    return 1;
}

void player_play(uint32_t start_order) {
    // The card is started before the timer is installed, and every field a tick reads is set
    // before the first interrupt can come.
    state().activeVoices = gus_start(card_port(), song().channelCount);
    reset_song(start_order);
    timer_install();
}

void player_stop(void) {
    // The timer goes first, so no tick runs on a card being reset.
    timer_remove();
    state().activeVoices = gus_stop(card_port());
}

void player_set_volume(uint8_t volume) {
    // Stored as at most 64: a larger value would take the final channel volume past 128 and
    // the volume chain past the end of VolumeTable.
    store_shared(state().masterVolume, volume > kFullVolume ? kFullVolume : volume);
}

uint8_t player_get_sync(void) {
    return load_shared(state().syncValue);
}

uint16_t player_get_position(void) {
    // Two single loads; a tick may fall between them.
    const uint32_t row = load_shared(state().currentRow) & 0xFF;
    const uint32_t order = load_shared(state().orderPosition) & 0xFF;
    return static_cast<uint16_t>(row | (order << 8));
}

}  // extern "C"
