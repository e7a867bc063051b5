// effect_driver.cpp - the single-channel tick driver of the effect tests.
#include "tests/player/effects/effect_driver.h"

#include <cstring>

#include "player/effect_table.h"
#include "player/song_setup.h"

namespace kvt::test {

EffectDriver::EffectDriver(bool linear) : previous_(player_work_area) {
    std::memset(block_, 0, sizeof block_);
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
    channel().activeEffect = 0xFF;
    channel().startOffset = -1;
}

EffectDriver::~EffectDriver() {
    player_work_area = previous_;
}

void EffectDriver::start_tick() {
    ChannelState& c = channel();
    c.tickVolume = c.volume;
    c.tickPanning = c.panning;
    c.tickPeriod = c.period;
    // The voice programming takes the restart request at every tick.
    c.startOffset = -1;
}

void EffectDriver::run_tick_handlers() {
    ChannelState& c = channel();
    dispatch_effect(kVolumeTickBase + c.activeVolumeCommand, c);
    if (c.activeEffect < kNoEffect) dispatch_effect(kEffectTickBase + c.activeEffect, c);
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
            s.eventNote = 0;
            s.eventInstrument = 0;
            s.eventEffect = event.effect;
            s.eventParam = event.param;
            c.activeEffect = 0xFF;
            c.activeVolumeCommand = static_cast<uint8_t>(event.volume >> 4);
            s.eventVolume = static_cast<uint8_t>(event.volume & 0x0F);
            dispatch_effect(kVolumeRowBase + c.activeVolumeCommand, c);
            if (event.effect < kNoEffect) {
                c.activeEffect = event.effect;
                dispatch_effect(kEffectRowBase + event.effect, c);
            }
        }
        run_tick_handlers();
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
        s.rowTick = 0;
        run_tick_handlers();
        out.push_back(channel());
        globalVolumes_.push_back(s.globalVolume);
    }
    return out;
}

}  // namespace kvt::test
