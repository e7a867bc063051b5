// reset.cpp - resetting the GF1 at the start and end of play.
#include "gus/gus.h"
#include "gus/registers.h"

namespace kvt {

uint32_t gus_reset(gf1::Port card, uint32_t voices) {
    const uint32_t active = voices < gf1::kMinActiveVoices ? gf1::kMinActiveVoices : voices;
    card.write8(gf1::kReset, gf1::kResetHold);
    card.delay();
    card.delay();
    card.write8(gf1::kReset, gf1::kResetRun);
    card.delay();
    card.delay();
    card.write8(gf1::kActiveVoices, static_cast<uint8_t>(0xC0 | (active - 1)));
    // All 32 voices, not only the active ones: a voice left running from before would play
    // again as soon as more voices are made active.
    for (uint8_t voice = 0; voice < gf1::kVoiceCount; ++voice) {
        card.select_voice(voice);
        card.write16(gf1::kVolume, 0);
        card.write8_twice(gf1::kVoiceControl, gf1::kStopped | gf1::kStop);
        card.write8_twice(gf1::kVolumeControl, gf1::kRampHalted);
        card.write8(gf1::kRampRate, gf1::kFastestRamp);
        card.delay();
    }
    card.write8(gf1::kReset, gf1::kResetRunWithDac);
    card.select_voice(0);
    card.out(gf1::kMixControlPort, gf1::kMixLineIn);
    return active;
}

uint32_t gus_start(gf1::Port card, uint32_t channels) {
    if (card.base == 0) return 0;
    const uint32_t active = gus_reset(card, channels);
    card.select_voice(0);
    card.out(gf1::kMixControlPort, gf1::kMixNoLineIn);
    return active;
}

uint32_t gus_stop(gf1::Port card) {
    if (card.base == 0) return 0;
    return gus_reset(card, gf1::kMinActiveVoices);
}

}  // namespace kvt
