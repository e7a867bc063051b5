// gf1_voice.cpp - a voice's position and volume ramp, frame by frame.
#include "hardware/gf1_voice.h"

#include "gus/registers.h"

namespace kvt::gf1 {

void Gf1Voice::advance_position() {
    // Bit 0 of the frequency control is not part of the value.
    const int64_t step = frequency >> 1;
    const int64_t lo = start;
    const int64_t hi = end;
    int64_t pos = current;
    const bool backward = (control & kDecreasing) != 0;
    int64_t overshoot = 0;
    bool boundary = false;
    if (!backward) {
        pos += step;
        // The test is "at or past": with a whole-sample step the sample at End itself is
        // skipped by a forward loop, and played once where a bidirectional loop turns.
        if (pos >= hi) boundary = true, overshoot = pos - hi;
    } else {
        pos -= step;
        if (pos <= lo) boundary = true, overshoot = lo - pos;
    }
    if (boundary) {
        if (control & kIrqEnable) control |= kIrqPending;
        if (control & kLoop) {
            if (control & kBidirectional) {
                control ^= kDecreasing;
                pos = backward ? lo + overshoot : hi - overshoot;
            } else {
                pos = backward ? hi - overshoot : lo + overshoot;
            }
        } else {
            control |= kStopped;
            pos = backward ? lo : hi;
        }
    }
    // Below address 0 the position wraps to the top of memory, as the chip's adder does.
    current = static_cast<uint32_t>(pos) & kLocationMask;
}

void Gf1Voice::advance_ramp() {
    const int64_t step = ramp_increment(rampRate);
    const int64_t lo = static_cast<int64_t>(rampStart) << (4 + kVolumeFraction);
    const int64_t hi = static_cast<int64_t>(rampEnd) << (4 + kVolumeFraction);
    const bool down = (volumeControl & kDecreasing) != 0;
    int64_t v = volume;
    int64_t overshoot = 0;
    bool done = false;
    if (!down) {
        v += step;
        if (v >= hi) done = true, overshoot = v - hi;
    } else {
        v -= step;
        if (v <= lo) done = true, overshoot = lo - v;
    }
    if (done) {
        if (volumeControl & kIrqEnable) volumeControl |= kIrqPending;
        if (volumeControl & kLoop) {
            if (volumeControl & kBidirectional) {
                volumeControl ^= kDecreasing;
                v = down ? lo + overshoot : hi - overshoot;
            } else {
                v = down ? hi - overshoot : lo + overshoot;
            }
        } else {
            // A ramp that ends lands exactly on its limit, also when it started beyond it.
            volumeControl |= kStopped;
            v = down ? lo : hi;
        }
    }
    if (v < 0) v = 0;
    if (v > kVolumeMax) v = kVolumeMax;
    volume = static_cast<uint32_t>(v);
}

}  // namespace kvt::gf1
