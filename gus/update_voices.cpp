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

// The wait of pass 2 ends when the card reports every ramp stopped, or once it has spent this
// many reads of volume control in the whole pass. Each read is two port accesses (register
// select, then the read) of about 0.8..1 us on the ISA bus, so the budget costs 3.4..4.1 ms.
// It lies above the longest wait a working card needs (1,825 reads, about 3 ms, with 32 voices
// ramping at rate 0x3F) and below half of the shortest tick (tempo 255: 9.8 ms).
constexpr uint32_t kRampWaitReads = 2048;

// Gives whether a stop request is left: one of a channel whose voice was never used, which
// keeps it.
bool stop_voices(gf1::Port card, ChannelState* channels, const ChannelState* end) {
    bool left = false;
    // Tested in this order: a stop request is rare, a used voice is not.
    for (ChannelState* ch = channels; ch != end; ++ch) {
        if (ch->stopVoice == 0) continue;
        if (ch->voiceUsed == 0) {
            left = true;
            continue;
        }
        card.select_voice(static_cast<uint8_t>(ch - channels));
        card.write8_twice(gf1::kVoiceControl,
                          static_cast<uint8_t>(ch->voiceMode | gf1::kStopped | gf1::kStop));
        gf1::ramp_to_silence(card);
        ch->stopVoice = 0;
    }
    return left;
}

bool ramp_stopped(gf1::Port card) {
    return (card.read8(gf1::kVolumeControl | gf1::kReadOffset) & gf1::kStopped) != 0;
}

// Reads the selected voice's volume control again until its ramp is seen stopped, one read for
// each unit of the budget; gives false when the budget runs out first.
bool wait_for_ramp(gf1::Port card, uint32_t& budget) {
    for (;;) {
        if (budget == 0) return false;
        --budget;
        if (ramp_stopped(card)) return true;
    }
}

// A card whose ramps never end (a broken card, or something else at the port) would spend the
// whole budget at every tick, more than the tick itself at a high tempo with many channels.
// Once a pass has spent it, the driver notes that the card's ramps do not end and waits no more
// at later ticks: one read per voice, until a read shows a ramp stopped, which gives a fresh
// budget for the voices after it. With a working card the note is never set, and the reads are
// exactly those of an unbounded wait. Every voice gets at least one read: the card then shows
// its state, and the access pattern stays the same for every voice. The two ways of reading
// are two loops, so that a voice whose ramp has ended costs its two accesses and little more.
void wait_for_ramps(gf1::Port card, uint32_t count, uint8_t& note) {
    // The note is kept in a local for the pass: the port instructions could change memory as
    // far as the compiler knows, and it would read the note again after every one.
    bool rampsNeverEnd = note != 0;
    uint32_t budget = kRampWaitReads;
    uint32_t i = 0;
    while (i < count) {
        if (!rampsNeverEnd) {
            for (; i < count; ++i) {
                card.select_voice(static_cast<uint8_t>(i));
                if (ramp_stopped(card) || wait_for_ramp(card, budget)) continue;
                rampsNeverEnd = true;
                ++i;
                break;
            }
        } else {
            for (; i < count; ++i) {
                card.select_voice(static_cast<uint8_t>(i));
                if (!ramp_stopped(card)) continue;
                // A ramp seen to end: the card works, and the next voices are waited for.
                rampsNeverEnd = false;
                budget = kRampWaitReads;
                ++i;
                break;
            }
        }
    }
    note = rampsNeverEnd ? 1 : 0;
}

// Programs the selected voice and takes the channel's requests back: loadAddresses 0 and
// startOffset -1 afterwards, each written only where it was not so already. Without
// `Requests` the caller knows that a used channel has none, and they are not looked for.
template <bool Requests>
void program_voice(gf1::Port card, uint16_t dataLow, ChannelState& ch) {
    if (ch.voiceUsed == 0) {
        gf1::ramp_to_silence(card);
        ch.loadAddresses = 0;
        ch.startOffset = -1;
        return;
    }
    if (Requests && ch.loadAddresses != 0) {
        card.set_address(gf1::kStartHigh, ch.sampleLoopStart);
        card.set_address(gf1::kEndHigh, ch.sampleEnd);
        ch.loadAddresses = 0;
    }
    if (Requests && ch.startOffset != -1) {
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
        ch.startOffset = -1;
    }
    // A voice stopped by the card (an unlooped sample at its end) or by pass 1 without a
    // restart is kept silent.
    if ((card.read8(gf1::kVoiceControl | gf1::kReadOffset) & gf1::kStopped) != 0) {
        gf1::ramp_to_silence(card);
        return;
    }
    card.write8(gf1::kPan, ch.gusPan);
    card.write16_at(dataLow, gf1::kFrequency, ch.gusFrequency);
    gf1::ramp_volume(card, dataLow, ch.gusVolume);
}

template <bool Requests>
void program_voices(gf1::Port card, ChannelState* ch, uint32_t count) {
    if (count == 0) return;
    // Computed once for the pass: every playing voice takes two accesses through it.
    const uint16_t dataLow = card.at(gf1::kDataLowPort);
    const ChannelState* const end = ch + count;
    // The voice number is a byte of its own that only the select takes, and the loop ends on
    // the record pointer: on a 386 the voice then costs no load of a counter for the test.
    uint8_t voice = 0;
    do {
        card.select_voice(voice);
        program_voice<Requests>(card, dataLow, *ch);
        ++voice;
    } while (++ch != end);
}

}  // namespace

void gus_update_voices(gf1::Port card, ChannelState* const channels, const uint32_t count,
                       uint8_t& rampsNeverEnd, uint8_t& voiceRequests) {
    if (card.base == 0) return;
    // Pass 3 takes every load and restart request; only a stop request of a channel whose
    // voice was never used is left after it, and keeps the note.
    const bool requests = voiceRequests != 0;
    if (requests) voiceRequests = stop_voices(card, channels, channels + count) ? 1 : 0;
    wait_for_ramps(card, count, rampsNeverEnd);
    if (requests) {
        program_voices<true>(card, channels, count);
    } else {
        program_voices<false>(card, channels, count);
    }
}

}  // namespace kvt
