// update_voices.cpp - once per tick, the channel values of the previous tick go to the voices.
//
// Three passes in channel order: stop and silence the voices that start a new note, wait for
// the running ramps to end, then program every voice. Waiting once for all voices, rather
// than per voice after its stop, lets the silence ramps of all voices run at the same time.
#include "gus/gus.h"
#include "gus/volume_ramp.h"
#include "player/work_area.h"

namespace kvt {
namespace {

// The wait of pass 2 ends when the card reports every ramp stopped, or after this many reads
// of volume control in the whole pass, and the update goes on: a card that never reports the
// end of a ramp (or no card at a wrong port) must not hold the timer interrupt for ever.
// The longest ramp the player starts, at rate 0x3F, lasts at most 63 frames of the card,
// about 3.3 ms with 32 voices; a port read takes about 1 us on the ISA bus, so 16,384 reads
// cover it about five times over.
constexpr uint32_t kRampWaitReads = 16384;

void stop_voices(gf1::Port card, ChannelState* channels, uint32_t count) {
    ChannelState* ch = channels;
    for (uint32_t i = 0; i < count; ++i, ++ch) {
        if (ch->voiceUsed == 0 || ch->stopVoice == 0) continue;
        card.select_voice(static_cast<uint8_t>(i));
        card.write8_twice(gf1::kVoiceControl,
                          static_cast<uint8_t>(ch->voiceMode | gf1::kStopped | gf1::kStop));
        gf1::ramp_to_silence(card);
        ch->stopVoice = 0;
    }
}

void wait_for_ramps(gf1::Port card, uint32_t count) {
    uint32_t budget = kRampWaitReads;
    for (uint32_t i = 0; i < count; ++i) {
        card.select_voice(static_cast<uint8_t>(i));
        // At least one read per voice, also once the budget is spent: the card then shows
        // its state, and the access pattern stays the same for every voice.
        while ((card.read8(gf1::kVolumeControl | gf1::kReadOffset) & gf1::kStopped) == 0 &&
               budget > 0) {
            --budget;
        }
    }
}

void program_voice(gf1::Port card, ChannelState& ch) {
    if (ch.voiceUsed == 0) {
        gf1::ramp_to_silence(card);
        return;
    }
    if (ch.loadAddresses != 0) {
        card.set_address(gf1::kStartHigh, ch.sampleLoopStart);
        card.set_address(gf1::kEndHigh, ch.sampleEnd);
    }
    if (ch.startOffset != -1) {
        uint32_t position = ch.sampleStart + static_cast<uint32_t>(ch.startOffset);
        // An offset past the sample's end plays its last byte, so the voice stops at once
        // (or loops) instead of running through memory beyond it.
        if (position >= ch.sampleEnd) position = ch.sampleEnd - 1;
        card.set_address(gf1::kCurrentHigh, position);
        // Written once only: a second write could restart a voice that has already moved.
        // The direction bit is kept, so a bidirectional loop goes on the way it last ran.
        uint8_t control = card.read8(gf1::kVoiceControl | gf1::kReadOffset);
        card.write8(gf1::kVoiceControl,
                    static_cast<uint8_t>(ch.voiceMode | (control & gf1::kDecreasing)));
    }
    // A voice stopped by the card (an unlooped sample at its end) or by pass 1 without a
    // restart is kept silent.
    if ((card.read8(gf1::kVoiceControl | gf1::kReadOffset) & gf1::kStopped) != 0) {
        gf1::ramp_to_silence(card);
        return;
    }
    card.write8(gf1::kPan, ch.gusPan);
    card.write16(gf1::kFrequency, ch.gusFrequency);
    gf1::ramp_volume(card, ch.gusVolume);
}

}  // namespace

void gus_update_voices(gf1::Port card, ChannelState* const channels, const uint32_t count) {
    if (card.base == 0) return;
    stop_voices(card, channels, count);
    wait_for_ramps(card, count);
    ChannelState* ch = channels;
    for (uint32_t i = 0; i < count; ++i, ++ch) {
        card.select_voice(static_cast<uint8_t>(i));
        program_voice(card, *ch);
        ch->loadAddresses = 0;
        ch->startOffset = -1;
    }
}

}  // namespace kvt
