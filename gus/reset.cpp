// reset.cpp - resetting the GF1 at the start and end of play.
#include "gus/gus.h"
#include "gus/registers.h"
#include "player/work_area.h"

namespace kvt {

void gus_reset(uint32_t voices) {
    uint32_t active = voices < gf1::kMinActiveVoices ? gf1::kMinActiveVoices : voices;
    state().activeVoices = active;
    gus_write8(gf1::kReset, gf1::kResetHold);
    gus_delay();
    gus_delay();
    gus_write8(gf1::kReset, gf1::kResetRun);
    gus_delay();
    gus_delay();
    gus_write8(gf1::kActiveVoices, static_cast<uint8_t>(0xC0 | (active - 1)));
    // All 32 voices, not only the active ones: a voice left running from before would play
    // again as soon as more voices are made active.
    for (uint8_t voice = 0; voice < gf1::kVoices; ++voice) {
        gus_select_voice(voice);
        gus_write16(gf1::kCurrentVolume, 0);
        gus_write8_twice(gf1::kVoiceControl, gf1::kVoiceStopped | gf1::kVoiceStop);
        gus_write8_twice(gf1::kVolumeControl, gf1::kRampHalted);
        gus_write8(gf1::kRampRate, gf1::kFastestRamp);
        gus_delay();
    }
    gus_write8(gf1::kReset, gf1::kResetRunWithDac);
    gus_select_voice(0);
    gus_out(gf1::kMixControl, gf1::kMixLineIn);
}

void gus_start() {
    if (state().gusPort == 0) return;
    gus_reset(song().channelCount);
    gus_select_voice(0);
    gus_out(gf1::kMixControl, gf1::kMixNoLineIn);
}

void gus_stop() {
    if (state().gusPort == 0) return;
    gus_reset(gf1::kMinActiveVoices);
}

}  // namespace kvt
