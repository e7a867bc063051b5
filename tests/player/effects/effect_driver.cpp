// effect_driver.cpp - the single-channel tick driver of the effect tests.
#include "tests/player/effects/effect_driver.h"

#include <cstring>

#include "player/channel_steps.h"
#include "player/song_setup.h"

namespace kvt::test {

EffectDriver::EffectDriver(bool linear) : previous_(player_work_area) {
    std::memset(block_, 0, sizeof block_);
    // The work area must be installed before the calls below, because the table builders and the
    // accessors song(), state() and channel() work on whichever area is current.
    player_work_area = reinterpret_cast<PlayerWorkArea*>(block_);
    build_volume_table();
    build_waveform_tables();
    ModuleHeaderCopy& h = song();
    h.channelCount = 1;
    h.flags = linear ? kFlagLinearFrequencies : 0;
    h.minPeriod = linear ? kMinPeriod : 453;
    h.maxPeriod = linear ? kMaxPeriod : 109568;
    state().globalVolume = 64;
    state().masterVolume = 64;
    channel().activeEffect = kNoActiveEffect;
    channel().startOffset = -1;
}

// Drivers nest like a stack: each puts back the area it found, so the one built last must be
// destroyed first.
EffectDriver::~EffectDriver() {
    player_work_area = previous_;
}

void EffectDriver::start_tick() {
    ChannelState& c = channel();
    // Resets the per-tick values from the lasting ones, so that an offset such as a vibrato's
    // change of tickPeriod does not add up from tick to tick.
    copy_kept_values(c);
    // The voice programming takes the restart request at every tick.
    c.startOffset = -1;
}

std::vector<ChannelState> EffectDriver::row(FxEvent event, uint32_t speed) {
    std::vector<ChannelState> out;
    globalVolumes_.clear();
    PlayerState& s = state();
    ChannelState& c = channel();
    for (uint32_t t = 0; t < speed; ++t) {
        start_tick();
        s.tickCounter = static_cast<uint8_t>(t);
        s.rowTick = t == 0 ? 1 : 0;
        if (t == 0) {
            // An event without a note or instrument: the trigger does nothing.
            s.eventNote = 0;
            s.eventInstrument = 0;
            s.eventVolume = event.volume;
            s.eventEffect = event.effect;
            s.eventParam = event.param;
            // Without this, the previous row's command would carry on into a row that has no
            // effect of its own.
            c.activeEffect = kNoActiveEffect;
            run_row_handlers(c);
        }
        run_tick_handlers(c);
        out.push_back(c);
        globalVolumes_.push_back(s.globalVolume);
    }
    return out;
}

std::vector<ChannelState> EffectDriver::repeat(uint32_t speed) {
    std::vector<ChannelState> out;
    globalVolumes_.clear();
    PlayerState& s = state();
    for (uint32_t t = 0; t < speed; ++t) {
        start_tick();
        s.tickCounter = static_cast<uint8_t>(t);
        // With rowTick 0 from the first tick and activeEffect left alone, the last row's command
        // goes on, and a slide moves on tick 0 too.
        s.rowTick = 0;
        run_tick_handlers(channel());
        out.push_back(channel());
        globalVolumes_.push_back(s.globalVolume);
    }
    return out;
}

}  // namespace kvt::test
