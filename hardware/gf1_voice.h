// gf1_voice.h - one GF1 voice: its registers and what the chip does with them each frame.
//
// Locations are 29-bit "20.9" numbers (address * 512 + fraction), kept whole as the chip
// keeps them; the register halves are views of them. The volume is kept as the 12-bit index
// with 9 extra fraction bits, so that slow ramps (rates 0x40 and up step less than one index
// per frame) advance smoothly.
#ifndef KVT_HARDWARE_GF1_VOICE_H
#define KVT_HARDWARE_GF1_VOICE_H

#include <cstdint>

#include "gus/registers.h"

namespace kvt::gf1 {

constexpr uint32_t kLocationMask = (1u << 29) - 1;
constexpr uint32_t kVolumeFraction = 9;
constexpr uint32_t kVolumeMax = (4096u << kVolumeFraction) - 1;
// The lowest volume (in volume units, fraction included) that is not silence (gf1_gain.h).
constexpr uint32_t kFirstAudibleVolume = 256u << kVolumeFraction;

// The two control registers are kept as they read, bit 7 (interrupt pending) included, so that
// a driver's polls of them are a load. 32 bytes, so that a voice's index scales by a shift.
struct alignas(32) Gf1Voice {
    uint8_t control = 0x01;        // voice control: bits 0 and 6 live, bit 7 the wave interrupt
    uint16_t frequency = 0;        // frequency control: bits 15..10 integer, 9..1 fraction
    uint32_t start = 0;            // loop start location (20.9)
    uint32_t end = 0;              // end location (20.9)
    uint32_t current = 0;          // play position (20.9)
    uint8_t rampRate = 0;          // bits 5..0 increment, bits 7..6 rate divider 8^R
    uint8_t rampStart = 0;         // lower limit, high byte of a volume
    uint8_t rampEnd = 0;           // upper limit
    uint8_t volumeControl = 0x01;  // bits 0 and 6 live, bit 7 the ramp's interrupt
    uint32_t volume = 0;           // index << kVolumeFraction
    uint8_t pan = 7;               // 0..15

    bool running() const { return (control & 0x03) == 0; }
    bool ramping() const { return (volumeControl & 0x03) == 0; }
    bool wave_irq_pending() const { return (control & kIrqPending) != 0; }
    bool ramp_irq_pending() const { return (volumeControl & kIrqPending) != 0; }
    // Whether the voice can give anything but silence before its registers are written.
    bool may_sound() const { return ramping() || volume >= kFirstAudibleVolume; }

    // The register value of the current volume: index in bits 15..4, bits 3..0 read as 0.
    uint16_t volume_register() const {
        return static_cast<uint16_t>((volume >> kVolumeFraction) << 4);
    }
    void set_volume_register(uint16_t v) { volume = volume_of_register(v); }
    static uint32_t volume_of_register(uint16_t v) {
        return static_cast<uint32_t>(v >> 4) << kVolumeFraction;
    }

    // One frame of position movement: steps by frequency / 1024 samples in the current
    // direction and handles the loop or end boundary. Only for a running voice.
    void advance_position();
    // One frame of the volume ramp. Only while the ramp runs.
    void advance_ramp();

    // How many frames the voice can move (its ramp can step) before the frame that reaches
    // the boundary (the ramp's limit): for that many frames advance_position (advance_ramp)
    // is a plain add of position_step() (ramp_step()), which lets the mixer run them without
    // the boundary tests. kNoBoundary when that never happens: a stopped voice or ramp, or a
    // step of 0 short of the boundary.
    static constexpr uint32_t kNoBoundary = 0xFFFFFFFFu;
    uint32_t free_position_steps() const;
    uint32_t free_ramp_steps() const;
    // The signed movement of one of those frames (0 when stopped).
    int32_t position_step() const;
    int32_t ramp_step() const;

    // How the voice goes round its loop in plain steps, if it does: it runs through a loop
    // (forward or both ways) at least `steps` steps long, from short of the end it moves
    // toward. Forward, a position that reaches the end moves back by the loop's length; both
    // ways, it turns at either end and goes on as far as it overshot. Unfolded, either is a
    // course on which the position moves forward by the plain step and wraps from the course's
    // end to the loop start: the course's end is the loop's end (forward) or the loop's end
    // plus its length (both ways, a point at or past the loop's end standing for the one as
    // far before it, on the way back), its length the loop's or twice it. The mixer runs such
    // a voice across the loop's ends.
    enum class Loop : uint8_t { kNone, kForward, kBounce };
    Loop loop_in_runs(uint32_t steps) const;
    uint32_t course_position(Loop loop) const;
    uint32_t course_end(Loop loop) const;
    uint32_t course_length(Loop loop) const;
    // Such a voice's movement by `moves` frames, the loop's interrupt flag raised if they
    // reach one of its ends.
    void move_round_loop(Loop loop, uint32_t moves);
};

// The ramp's step in volume units: the increment, divided by 8 for each step of the divider.
inline uint32_t ramp_increment(uint8_t rampRate) {
    return ((rampRate & 63u) << kVolumeFraction) >> (3 * (rampRate >> 6));
}

// Steps of `step` that keep `from` strictly short of `to` (from < to).
inline uint32_t steps_short_of(uint32_t distance, uint32_t step) {
    return step == 0 ? Gf1Voice::kNoBoundary : (distance - 1) / step;
}
inline uint32_t Gf1Voice::free_position_steps() const {
    if (!running()) return kNoBoundary;
    const uint32_t step = frequency >> 1u;
    // The same "at or past" tests as advance_position: a position already on or beyond its
    // boundary reaches it with the next frame.
    if (!(control & kDecreasing)) return current >= end ? 0 : steps_short_of(end - current, step);
    return current <= start ? 0 : steps_short_of(current - start, step);
}

inline uint32_t Gf1Voice::free_ramp_steps() const {
    if (!ramping()) return kNoBoundary;
    const uint32_t step = ramp_increment(rampRate);
    const uint32_t lo = static_cast<uint32_t>(rampStart) << (4 + kVolumeFraction);
    const uint32_t hi = static_cast<uint32_t>(rampEnd) << (4 + kVolumeFraction);
    if (!(volumeControl & kDecreasing)) return volume >= hi ? 0 : steps_short_of(hi - volume, step);
    return volume <= lo ? 0 : steps_short_of(volume - lo, step);
}

inline int32_t Gf1Voice::position_step() const {
    if (!running()) return 0;
    const int32_t step = frequency >> 1u;
    return (control & kDecreasing) ? -step : step;
}

inline int32_t Gf1Voice::ramp_step() const {
    if (!ramping()) return 0;
    const int32_t step = static_cast<int32_t>(ramp_increment(rampRate));
    return (volumeControl & kDecreasing) ? -step : step;
}

inline Gf1Voice::Loop Gf1Voice::loop_in_runs(uint32_t steps) const {
    const uint8_t way = control & (kStopped | kStop | kLoop | kBidirectional);
    if ((way != kLoop && way != (kLoop | kBidirectional)) || start >= end ||
        steps * (frequency >> 1u) > end - start)
        return Loop::kNone;
    if (!(control & kDecreasing))
        return current < end ? (way == kLoop ? Loop::kForward : Loop::kBounce) : Loop::kNone;
    return way != kLoop && current > start && current <= end ? Loop::kBounce : Loop::kNone;
}

inline uint32_t Gf1Voice::course_position(Loop loop) const {
    return loop == Loop::kBounce && (control & kDecreasing) ? 2 * end - current : current;
}
inline uint32_t Gf1Voice::course_end(Loop loop) const {
    return loop == Loop::kBounce ? 2 * end - start : end;
}
inline uint32_t Gf1Voice::course_length(Loop loop) const {
    return (loop == Loop::kBounce ? 2 : 1) * (end - start);
}

inline void Gf1Voice::move_round_loop(Loop loop, uint32_t moves) {
    // The course's points stay below 2^30 and the mixer moves a voice by at most one output
    // block's frames (under 2^11 steps of under 2^15), so they fit 32 bits. Past the course's end
    // the first wrap lands at or past start, from where the voice stays on the course: what is past
    // the end is what is past start, modulo the course's length.
    const uint32_t from = course_position(loop);
    const uint32_t courseEnd = course_end(loop);
    uint32_t to = from + moves * (frequency >> 1u);
    // The loop's end is reached on the way out, the course's end on the way back.
    if (to >= (from < end ? end : courseEnd) && (control & kIrqEnable)) control |= kIrqPending;
    if (to >= courseEnd) to = start + (to - courseEnd) % course_length(loop);
    if (loop == Loop::kBounce && to >= end) {
        control |= kDecreasing;
        current = 2 * end - to;
    } else {
        control &= static_cast<uint8_t>(~kDecreasing);
        current = to;
    }
}

// Reads a location register half.
inline uint16_t location_high(uint32_t location) {
    return static_cast<uint16_t>((location >> 16) & 0x1FFF);
}
inline uint16_t location_low(uint32_t location) {
    return static_cast<uint16_t>(location & 0xFFFF);
}
// Each half takes effect on its own write: a running voice sees the mixed value in between.
inline uint32_t with_high(uint32_t location, uint16_t v) {
    return ((static_cast<uint32_t>(v & 0x1FFF) << 16) | (location & 0xFFFF)) & kLocationMask;
}
inline uint32_t with_low(uint32_t location, uint16_t v) {
    return (location & ~0xFFFFu) | v;
}

}  // namespace kvt::gf1

#endif
