// trigger.cpp - the note trigger and the note delay (EDx).
#include "player/trigger.h"

#include "player/image_reader.h"
#include "player/pitch.h"

namespace kvt {

namespace {

constexpr uint8_t kTonePortamento = 0x03;
constexpr uint8_t kTonePortaVolumeSlide = 0x05;
constexpr uint8_t kSampleOffset = 0x09;
constexpr uint8_t kNoteDelay = 0x31;
constexpr uint8_t kVolumeColumnTonePorta = 0xF0;  // volume bytes from here up slide
constexpr uint8_t kLastNote = 96;
constexpr uint16_t kNoFade = 0x8000;
constexpr uint8_t kNoEffectDuringDelay = 0xFF;

bool slides_to_note(const PlayerState& s) {
    return s.eventEffect == kTonePortamento || s.eventEffect == kTonePortaVolumeSlide ||
           s.eventVolume >= kVolumeColumnTonePorta;
}

// Loads the sample that note index n of the channel's instrument plays, or asks the voice
// programming to stop the voice when the instrument maps the note to no sample.
// Gives false in that case.
bool start_sample(ChannelState& channel, const PlayerState& s, uint32_t n) {
    channel.stopVoice = 1;
    work_area().voiceRequests = 1;
    const InstrumentRecord instrument{song().instrumentAddresses[channel.instrumentNumber - 1]};
    SampleRecord sample{nullptr};
    if (!resolve_sample(instrument, n, sample)) return false;

    channel.voiceUsed = 1;
    channel.loadAddresses = 1;
    channel.sampleStart = sample.start();
    channel.sampleLoopStart = sample.loopStart();
    channel.sampleEnd = sample.end();
    channel.voiceMode = sample.voiceMode();
    if (s.eventInstrument != 0) {
        // Only a note with an instrument number changes the envelopes and defaults; a bare
        // note plays its sample under the instrument of the last numbered note.
        channel.instrument = instrument.at;
        forget_channel_output(channel);
        channel.sampleVolume = sample.volume();
        channel.samplePanning = sample.panning();
    }
    channel.samplePitch = sample.relativePitch();
    const int32_t pitch = note_pitch(n, channel.samplePitch);
    channel.period = pitch;
    channel.tickPeriod = pitch;
    channel.portaTarget = pitch;

    if (s.eventEffect == kSampleOffset) {
        if (s.eventParam != 0) channel.sampleOffsetMemory = s.eventParam;
        channel.startOffset = static_cast<int32_t>(channel.sampleOffsetMemory) * 256;
    } else {
        channel.startOffset = 0;
    }
    channel.vibratoPos = 0;
    channel.tremoloPos = 0;
    channel.arpeggioStep = 0;
    channel.retrigCounter = 0;
    channel.tremorCounter = 0;
    return true;
}

// Defaults, envelopes, fade-out and auto-vibrato back to the start of the note.
void restart_instrument(ChannelState& channel, const PlayerState& s) {
    if (s.delayedTrigger != 1) {
        // A delayed note keeps the volume and panning the row left, volume column included.
        channel.volume = channel.sampleVolume;
        channel.tickVolume = channel.sampleVolume;
        if ((song().flags & kFlagIgnoreSamplePanning) == 0) {
            channel.panning = channel.samplePanning;
            channel.tickPanning = channel.samplePanning;
        }
    }
    channel.fadeoutVolume = kNoFade;
    channel.autoVibratoPos = 0;
    channel.autoVibratoCount = 0;
    channel.volEnvPoint = 0;
    channel.volEnvTick = 0;
    channel.panEnvPoint = 0;
    channel.panEnvTick = 0;
    forget_channel_output(channel);
}

}  // namespace

void trigger_note(ChannelState& channel) {
    PlayerState& s = state();
    s.portaTrigger = slides_to_note(s) ? 1 : 0;

    if (s.eventNote == kNoteKeyOff) {
        channel.keyOn = 0;
        forget_channel_output(channel);
        s.eventNote = 0;
    }
    // Notes 98..255 never occur in a valid image; they count as no note.
    const uint8_t note = s.eventNote <= kLastNote ? s.eventNote : 0;

    // A number above instrumentCount keeps the current instrument, but the tests below still
    // see an instrument given, so it acts as the current one given again.
    if (s.eventInstrument != 0 && s.eventInstrument <= song().instrumentCount) {
        channel.instrumentNumber = s.eventInstrument;
    }
    if (channel.instrumentNumber == 0) return;

    if (note != 0) {
        if (s.eventInstrument != 0) {
            channel.keyOn = 1;
            forget_channel_output(channel);
        }
        channel.delayedNote = note;
        if (s.eventEffect == kNoteDelay && s.eventParam != 0) return;

        const uint32_t n = note - 1u;
        if (s.portaTrigger) {
            // Slide toward the note on the sample that is playing; nothing restarts.
            channel.portaTarget = note_pitch(n, channel.samplePitch);
        } else if (!start_sample(channel, s, n)) {
            return;
        }
    }
    if (channel.keyOn == 0 || s.eventInstrument == 0) return;
    restart_instrument(channel, s);
}

void note_delay_row(ChannelState& channel) {
    channel.effectTick = state().eventParam;
}

void note_delay_tick(ChannelState& channel) {
    PlayerState& s = state();
    if (s.rowTick != 0 || s.tickCounter != channel.effectTick) return;
    s.delayedTrigger = 1;
    s.eventNote = channel.delayedNote;
    s.eventInstrument = channel.instrumentNumber;
    s.eventEffect = kNoEffectDuringDelay;  // never a slide, never a sample offset
    s.eventVolume = 0;
    trigger_note(channel);
}

}  // namespace kvt
