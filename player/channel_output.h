// channel_output.h - the last step of every channel's tick: master and global volume,
// fade-out, the volume and panning envelopes and the auto-vibrato, and the three card values
// (gusVolume, gusPan, gusFrequency) that the voice programming writes at the next tick.
//
// Inline, into the sequencer's channel loop (its one caller in the player): it runs for
// every channel on every tick, and as a call it would save and restore four registers and
// load the work area again for each.
#ifndef KVT_PLAYER_CHANNEL_OUTPUT_H
#define KVT_PLAYER_CHANNEL_OUTPUT_H

#include <stdint.h>

#include "player/module_image.h"
#include "player/pitch.h"
#include "player/shared_access.h"
#include "player/work_area.h"

namespace kvt {

namespace detail {

constexpr int32_t kPanningCentre = 32;  // panning-envelope value that leaves panning alone
constexpr uint32_t kFullVolumeEntry = 256;

// Volume chain: master volume, then global volume and fade-out level; 0..128 from here on.
inline uint8_t scaled_volume(uint32_t master, const PlayerState& s, const ChannelState& channel) {
    const uint8_t a = static_cast<uint8_t>((channel.tickVolume * master) >> 6);
    return static_cast<uint8_t>((a * s.globalVolume * uint32_t{channel.fadeoutVolume}) >> 20);
}

// Gives whether the level moved.
inline bool fade_out(ChannelState& channel, InstrumentRecord instrument) {
    if (channel.keyOn != 0) return false;
    const uint16_t step = instrument.fadeout();
    const uint16_t level = channel.fadeoutVolume;
    // The new level counts from the next tick: this tick's volume already used the old one.
    channel.fadeoutVolume = static_cast<uint16_t>(level > step ? level - step : 0);
    return channel.fadeoutVolume != level;
}

inline uint8_t pan_by_envelope(uint8_t panning, int32_t e) {
    const int32_t q = panning;
    const int32_t distance = q <= 127 ? q : 255 - q;  // to the nearer edge
    // An arithmetic shift of the signed product: rounds toward minus infinity.
    return static_cast<uint8_t>(q + (((e - kPanningCentre) * distance) >> 5));
}

// The pitch takes the offset within the song's bounds, and the position moves by the rate.
// Gives whether the position moved: it comes back to where it was only with a rate of 0.
[[gnu::always_inline]] inline bool auto_vibrato_step(const PlayerWorkArea& area,
                                                     ChannelState& channel,
                                                     InstrumentRecord instrument, int32_t o) {
    // Subtracted: a positive waveform value raises the pitch, unlike the vibrato effect.
    channel.tickPeriod = clamp_period(area.header, channel.tickPeriod - o);
    const uint8_t rate = instrument.autoVibratoRate();
    channel.autoVibratoPos = static_cast<uint8_t>(channel.autoVibratoPos + rate);
    return rate != 0;
}

// The auto-vibrato's offset at `position`, from the waveform whose first entry is at `wave` in
// waveformTables and the depth, scaled down while the channel's sweep count moves up to the
// sweep (which it does here).
[[gnu::always_inline]] inline int32_t vibrato_offset(const PlayerWorkArea& area,
                                                     ChannelState& channel, uint32_t wave,
                                                     int32_t depth, uint8_t sweep,
                                                     uint8_t position) {
    const int32_t w = area.waveformTables[wave + position];
    // Kept to a signed 8-bit offset, at most +-124 for the depths 0..31.
    int32_t o = static_cast<int8_t>((w * depth) >> 4);
    const uint8_t count = channel.autoVibratoCount;
    if (count < sweep) {
        // The tick of the instrument restart (count 0) has no auto-vibrato at all.
        if (o != 0) o = o * count / sweep;
        channel.autoVibratoCount = static_cast<uint8_t>(count + 1);
    }
    return o;
}

// The sweep count moves up to the sweep, then the step above. Gives whether the sweep count
// or the position moved, which the two tell without a look at their values before.
[[gnu::always_inline]] inline bool auto_vibrato(const PlayerWorkArea& area, ChannelState& channel,
                                                InstrumentRecord instrument) {
    const uint32_t depth = instrument.autoVibratoDepth();
    const uint8_t sweep = instrument.autoVibratoSweep();
    const uint8_t count = channel.autoVibratoCount;
    const bool sweeping = count < sweep;
    if (depth == 0) {
        // Depth 0 (most instruments) gives offset 0 whatever the waveform and sweep say; the
        // sweep count and the position still move as they would.
        if (sweeping) channel.autoVibratoCount = static_cast<uint8_t>(count + 1);
        return auto_vibrato_step(area, channel, instrument, 0) || sweeping;
    }
    // The type is masked so that a bad image cannot read past the four waveforms.
    const uint32_t wave = (instrument.autoVibratoType() & 3u) * kWaveformLength;
    const int32_t o = vibrato_offset(area, channel, wave, static_cast<int32_t>(depth), sweep,
                                     channel.autoVibratoPos);
    return auto_vibrato_step(area, channel, instrument, o) || sweeping;
}

// The largest offset the auto-vibrato gives, a signed 8-bit value.
constexpr int32_t kLargestVibratoOffset = 128;

// What output_vibrato takes from the instrument, for a pitch that comes in as periodIn.
inline void keep_vibrato(const PlayerWorkArea& area, InstrumentRecord instrument, int32_t periodIn,
                         VibratoMemo& vibrato) {
    vibrato.wave = (instrument.autoVibratoType() & 3u) * kWaveformLength;
    vibrato.depth = instrument.autoVibratoDepth();
    vibrato.sweep = instrument.autoVibratoSweep();
    vibrato.rate = instrument.autoVibratoRate();
    // In 64 bits: a bad image's bounds may lie anywhere.
    const int64_t in = periodIn;
    vibrato.clamps = in - kLargestVibratoOffset <= area.header.minPeriod ||
                             in + kLargestVibratoOffset >= area.header.maxPeriod
                         ? 1
                         : 0;
}

inline void store_card_volume(const PlayerWorkArea& area, ChannelState& channel) {
    uint32_t entry = 2u * channel.tickVolume;
    // Only a bad image (an envelope value above 64) gets here past full volume.
    if (entry > kFullVolumeEntry) entry = kFullVolumeEntry;
    channel.gusVolume = area.volumeTable[entry];
}

inline void store_card_levels(const PlayerWorkArea& area, ChannelState& channel) {
    store_card_volume(area, channel);
    channel.gusPan = static_cast<uint8_t>(channel.tickPanning >> 4);
}

}  // namespace detail

// One tick of an envelope: its value, and whether the tick moved the position.
struct EnvelopeStep {
    int32_t value;
    bool moved;
};

// One tick of an envelope at position (point, tick): gives the envelope's value there and
// moves the position on (loop, sustain while keyOn, hold at the last point).
[[gnu::always_inline]] inline EnvelopeStep step_envelope(Envelope envelope, uint32_t& point,
                                                         uint16_t& tick, uint8_t keyOn) {
    const uint32_t pointIn = point;
    // The loop test needs tick != 0: the tick that reaches the loop end shows its value, and
    // the next one goes on in the loop-start segment at the same tick count, so loop end and
    // loop start stand for the same moment.
    if (tick != 0 && point == envelope.loopEnd()) point = envelope.loopStart();

    const uint32_t last = envelope.end();
    if (point >= last) {
        // The last point holds. A position past it (only a bad image gets there) holds the
        // last point's value as well.
        return {envelope.point(last).value(), point != pointIn};
    }
    const EnvelopePoint from = envelope.point(point);
    const int32_t v0 = static_cast<int16_t>(from.value());
    // A segment of length 0 before the last point counts as length 1: no division by zero.
    const int32_t length = from.length() == 0 ? 1 : static_cast<int16_t>(from.length());
    int32_t e = v0;
    if (tick == 0) {
        // At the start of a segment the value is its first point's (no interpolation), and
        // the sustain holds there, only while the key is down. Tick 0 took no loop.
        if (keyOn == 1 && point == envelope.sustain()) return {e, false};
    } else {
        const int32_t v1 = static_cast<int16_t>(envelope.point(point + 1).value());
        e = v0 + (v1 - v0) * static_cast<int32_t>(tick) / length;
    }
    ++tick;
    if (tick >= static_cast<uint32_t>(length)) {
        tick = 0;
        ++point;
    }
    return {e, true};
}

// The volume envelope's step through the channel's segment memo: inside a kept segment the
// step is the interpolation and the count of the tick alone, as step_envelope would take it
// there; elsewhere step_envelope, which then keeps the segment that the position is left in.
// The instrument is read only off the kept segment.
[[gnu::always_inline]] inline EnvelopeStep step_volume_envelope(ChannelState& channel,
                                                                SegmentMemo& segment) {
    if (segment.kept != 0) {
        uint16_t tick = channel.volEnvTick;
        const int32_t e =
            segment.start + segment.rise * static_cast<int32_t>(tick) / segment.length;
        ++tick;
        if (tick >= static_cast<uint32_t>(segment.length)) {
            tick = 0;
            ++channel.volEnvPoint;
            segment.kept = 0;
        }
        channel.volEnvTick = tick;
        return {e, true};
    }
    const Envelope envelope = InstrumentRecord{channel.instrument}.volumeEnvelope();
    const EnvelopeStep step =
        step_envelope(envelope, channel.volEnvPoint, channel.volEnvTick, channel.keyOn);
    const uint32_t point = channel.volEnvPoint;
    // Past a segment's first tick the next step takes neither the sustain nor the end; only a
    // loop end would move the position, and a length beyond 32,767 counts the tick past 16
    // bits before it ends the segment.
    if (channel.volEnvTick != 0 && point < envelope.end() && point != envelope.loopEnd()) {
        const EnvelopePoint from = envelope.point(point);
        const int32_t length = static_cast<int16_t>(from.length());
        if (length > 0) {
            segment.start = static_cast<int16_t>(from.value());
            segment.rise = static_cast<int16_t>(envelope.point(point + 1).value()) - segment.start;
            segment.length = length;
            segment.kept = 1;
        }
    }
    return step;
}

inline int32_t envelope_step(Envelope envelope, uint32_t& point, uint16_t& tick, uint8_t keyOn) {
    return step_envelope(envelope, point, tick, keyOn).value;
}

// What the levels' memo holds under besides the channel's own bytes: the master volume of the
// tick and the global volume, with bit 31 set so that a cleared memo matches no setting.
inline uint32_t output_setting(uint8_t master, uint8_t global) {
    return 0x80000000u | master | static_cast<uint32_t>(global) << 8;
}

namespace detail {

// The bytes volume, tickVolume, panning and tickPanning as one word, read and written through
// the record's bytes.
inline uint32_t load_levels(const ChannelState& channel) {
    uint32_t levels;
    __builtin_memcpy(&levels,
                     reinterpret_cast<const uint8_t*>(&channel) + offsetof(ChannelState, volume),
                     sizeof levels);
    return levels;
}

// Where tickVolume lies among the four bytes.
constexpr uint32_t kTickVolumeByte =
    offsetof(ChannelState, tickVolume) - offsetof(ChannelState, volume);

inline void store_levels(ChannelState& channel, uint32_t levels) {
    __builtin_memcpy(reinterpret_cast<uint8_t*>(&channel) + offsetof(ChannelState, volume), &levels,
                     sizeof levels);
}

// The volume chain, fade-out and both envelopes, and the card's volume and pan; kept in the
// memo when a repeat would change nothing.
[[gnu::always_inline]] inline void output_levels(const PlayerWorkArea& area, ChannelState& channel,
                                                 ChannelMemos& memos, uint32_t setting) {
    OutputMemo& memo = memos.output;
    // The levels that came in, noted at once, so that the caller need not hold them.
    memo.levelsIn = load_levels(channel);
    bool rests = true;
    if (channel.instrument != nullptr) {
        const InstrumentRecord instrument{channel.instrument};
        // The output is a function of its inputs and of the kept state it moves; a tick that
        // leaves that state as it found it is therefore repeated exactly by a tick with the same
        // inputs.
        // The scaled volume stays in a local until the envelope has been applied: a store into
        // the record could change the instrument's bytes as far as the compiler knows.
        const uint32_t scaled = scaled_volume(static_cast<uint8_t>(setting), area.state, channel);
        const bool faded = fade_out(channel, instrument);

        const EnvelopeStep volume = step_volume_envelope(channel, memos.volumeSegment);
        channel.tickVolume =
            static_cast<uint8_t>((volume.value * static_cast<int32_t>(scaled)) >> 6);

        const EnvelopeStep pan = step_envelope(instrument.panningEnvelope(), channel.panEnvPoint,
                                               channel.panEnvTick, channel.keyOn);
        // The centre value leaves the panning as it is (the product is 0).
        if (pan.value != kPanningCentre) {
            channel.tickPanning = pan_by_envelope(channel.tickPanning, pan.value);
        }
        rests = !faded && !pan.moved;
        memo.volumeMoves = volume.moved ? 1 : 0;
        memo.scaledVolume = static_cast<uint8_t>(scaled);
    } else {
        memo.volumeMoves = 0;
    }
    store_card_levels(area, channel);
    memo.levelSetting = rests ? setting : 0;
    memo.levelsOut = load_levels(channel);
}

// Whether levels taken in (volume, tickVolume, panning, tickPanning in order) are what the
// tick copies alone give: the lasting bytes twice.
inline bool copied_levels(uint32_t levels) {
    uint8_t in[4];
    __builtin_memcpy(in, &levels, sizeof in);
    return in[0] == in[1] && in[2] == in[3];
}

// The kept levels of a channel whose volume envelope alone moves (with an instrument, then):
// the fade-out level and the panning envelope rest, so the scaled volume and the panning are
// those of the tick before; only the volume envelope steps.
[[gnu::always_inline]] inline void output_volume_envelope(const PlayerWorkArea& area,
                                                          ChannelState& channel,
                                                          ChannelMemos& memos) {
    OutputMemo& memo = memos.output;
    store_levels(channel, memo.levelsOut);
    const EnvelopeStep volume = step_volume_envelope(channel, memos.volumeSegment);
    const uint8_t tickVolume =
        static_cast<uint8_t>((volume.value * static_cast<int32_t>(memo.scaledVolume)) >> 6);
    channel.tickVolume = tickVolume;
    // Only the volume changes: the card's pan is still the one the kept levels gave.
    store_card_volume(area, channel);
    memo.volumeMoves = volume.moved ? 1 : 0;
    // The kept levels are the record's bytes in their order: the volume's byte alone is new.
    __builtin_memcpy(reinterpret_cast<uint8_t*>(&memo.levelsOut) + kTickVolumeByte, &tickVolume, 1);
}

// The auto-vibrato and the card's frequency; kept in the memo when a repeat would change
// nothing, or when only the auto-vibrato would, by its sweep count or its position.
[[gnu::always_inline]] inline void output_pitch(const PlayerWorkArea& area, ChannelState& channel,
                                                ChannelMemos& memos) {
    OutputMemo& memo = memos.output;
    // Kept at once, so that the pitch that came in need not be held through the step.
    memo.periodIn = channel.tickPeriod;
    uint8_t kept = kPitchKept;
    if (channel.instrument != nullptr) {
        const InstrumentRecord instrument{channel.instrument};
        // As for the levels: a tick that moves neither the sweep count nor the position is
        // repeated exactly by one with the same pitch.
        if (auto_vibrato(area, channel, instrument)) {
            keep_vibrato(area, instrument, memo.periodIn, memos.vibrato);
            kept = kPitchVibrates;
        }
    }
    channel.gusFrequency = memo_frequency(area, memos.frequency, channel.tickPeriod);
    memo.pitchKept = kept;
    memo.periodOut = channel.tickPeriod;
}

// The pitch half of a channel whose auto-vibrato alone moves, from its VibratoMemo: the step
// of auto_vibrato, and the card's frequency.
[[gnu::always_inline]] inline void output_vibrato(const PlayerWorkArea& area, ChannelState& channel,
                                                  ChannelMemos& memos) {
    const VibratoMemo& vibrato = memos.vibrato;
    const uint8_t position = channel.autoVibratoPos;
    // The position moves on at once, so that its value need not be kept through the step.
    channel.autoVibratoPos = static_cast<uint8_t>(position + vibrato.rate);
    // Depth 0 gives offset 0 here too.
    const int32_t o =
        vibrato_offset(area, channel, vibrato.wave, vibrato.depth, vibrato.sweep, position);
    int32_t p = channel.tickPeriod - o;
    if (vibrato.clamps != 0) p = clamp_period(area.header, p);
    channel.tickPeriod = p;
    channel.gusFrequency = memo_frequency(area, memos.frequency, p);
}

}  // namespace detail

// Runs after the channel's tick handlers: turns tickVolume (0..64) into the final volume
// (0..128), moves tickPanning by the panning envelope and tickPeriod by the auto-vibrato, and
// stores the card values. A channel without an instrument record gets no volume chain, no
// envelopes and no auto-vibrato, only the card values. `memos` are the channel's, its
// frequency memo filled under the tick's frequency setting, and `setting` is the tick's
// output_setting. A half whose memo holds and whose inputs are those it kept takes its values
// from there: the card values it left are still in the record.
[[gnu::always_inline]] inline void compute_channel_output(const PlayerWorkArea& area,
                                                          ChannelState& channel,
                                                          ChannelMemos& memos, uint32_t setting) {
    OutputMemo& memo = memos.output;
    const uint32_t levels = detail::load_levels(channel);
    bool levelsKept = false;
    if (memo.levelSetting == setting && memo.levelsIn == levels) {
        if (memo.volumeMoves == 0) {
            detail::store_levels(channel, memo.levelsOut);
            levelsKept = true;
        } else {
            detail::output_volume_envelope(area, channel, memos);
        }
    } else {
        detail::output_levels(area, channel, memos, setting);
    }
    if (memo.pitchKept != 0 && memo.periodIn == channel.tickPeriod) {
        if (memo.pitchKept == kPitchVibrates) {
            detail::output_vibrato(area, channel, memos);
            memo.rests = 0;
            return;
        }
        channel.tickPeriod = memo.periodOut;
        if (levelsKept) {
            // The whole output came from a memo left as it was: it rests, if its inputs are
            // those of the tick copies and no tick handler can move them. Noted once, at the
            // first such tick.
            if (memo.rests == 0) {
                memo.rests =
                    memos.tickHandlers == 0 && detail::copied_levels(memo.levelsIn) ? 1 : 0;
            }
            return;
        }
    } else {
        detail::output_pitch(area, channel, memos);
    }
    // The memo changed: whether it rests is seen at the next tick that takes it whole.
    memo.rests = 0;
}

// Whether the channel's output on a tick that reads no row is the one its record already
// holds, so that the tick copies and the output can be left out. The copies would give the
// levels the lasting bytes twice and the pitch the lasting period; a memo noted as resting
// keeps the whole output for such inputs. Its levels and pitch are still the record's: a
// compute_channel_output that keeps the note leaves them there, a tick that rests leaves them
// as they are, and nothing writes them between ticks but the records' reset, which forgets
// the memo. The lasting period is compared, since a row handler may move it alone; the card
// values are still the record's.
[[gnu::always_inline]] inline bool output_rests(const ChannelState& channel, const OutputMemo& memo,
                                                uint32_t setting) {
    // The note first: most channels that do not rest fail there.
    return memo.rests != 0 && memo.levelSetting == setting && channel.period == memo.periodIn;
}

}  // namespace kvt

#endif
