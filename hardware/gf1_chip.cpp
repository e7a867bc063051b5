// gf1_chip.cpp - the GF1's registers, its voices and its mixer.
#include "hardware/gf1_chip.h"

#include <algorithm>

namespace kvt {

using namespace gf1;

namespace {
// Register writes keep the control bits as written except bit 7 (IRQ pending), which the
// chip owns: writing bits 7 and 5 together sets it, any other write clears it.
uint8_t control_value(uint8_t value) {
    return (value & 0xA0) == 0xA0 ? value : value & 0x7F;
}
}  // namespace

Gf1Chip::Gf1Chip()
    : kernels_(mix_kernels()),
      dram_(kDramReadable, 0),
      acc_(2 * (kMaxPendingFrames + kMixSlackFrames), 0),
      out_(2 * kMaxPendingFrames, 0) {}

void Gf1Chip::write8(uint8_t voice, uint8_t reg, uint8_t value) {
    if (reg >= kActiveVoices) return write_global8(reg, value);
    const uint32_t i = voice & 31u;
    if (mixedTo_[i] == now_) return set_voice8(i, reg, value);
    if (write_leaves_voice8<false>(i, reg, value)) return;
    change_voice8(i, reg, value);
}

void Gf1Chip::change_voice8(uint32_t i, uint8_t reg, uint8_t value) {
    // The voice plays up to now as it was, then changes.
    if (write_leaves_voice8<true>(i, reg, value)) return;
    mix_voice_to_now(i);
    set_voice8(i, reg, value);
}

void Gf1Chip::set_voice8(uint32_t i, uint8_t reg, uint8_t value) {
    write_voice8(voices_[i], reg, value);
    note_voice_change(i, reg);
}

void Gf1Chip::write_global8(uint8_t reg, uint8_t value) {
    switch (reg) {
        case kActiveVoices:
            catch_up();
            bring_all_voices();
            active_voices_register_ = value;
            active_voices_ = std::max<uint32_t>((value & 31u) + 1, kMinActiveVoices);
            break;
        case kDramAddressHigh:
            set_dram_address_high(value);
            break;
        case kReset:
            write_reset(value);
            break;
        default:
            break;
    }
}

inline void Gf1Chip::write_voice8(Gf1Voice& v, uint8_t reg, uint8_t value) {
    switch (reg) {
        case kVoiceControl:
            v.control = control_value(value);
            break;
        case kRampRate:
            v.rampRate = value;
            break;
        case kRampStart:
            v.rampStart = value;
            break;
        case kRampEnd:
            v.rampEnd = value;
            break;
        case kPan:
            v.pan = value & 15;
            break;
        case kVolumeControl:
            // A ramp starts from the current volume, wherever that is.
            v.volumeControl = control_value(value);
            break;
        default:
            break;
    }
}

void Gf1Chip::write16_voice(uint8_t voice, uint8_t reg, uint16_t value) {
    if (reg >= kActiveVoices) return;
    const uint32_t i = voice & 31u;
    if (mixedTo_[i] == now_) return set_voice16(i, reg, value);
    if (write_leaves_voice16(i, reg, value)) return;
    change_voice16(i, reg, value);
}

void Gf1Chip::change_voice16(uint32_t i, uint8_t reg, uint16_t value) {
    mix_voice_to_now(i);
    set_voice16(i, reg, value);
}

void Gf1Chip::set_voice16(uint32_t i, uint8_t reg, uint16_t value) {
    Gf1Voice& v = voices_[i];
    switch (reg) {
        case kFrequency:
            v.frequency = value;
            break;
        case kStartHigh:
            v.start = with_high(v.start, value);
            break;
        case kStartLow:
            v.start = with_low(v.start, value);
            break;
        case kEndHigh:
            v.end = with_high(v.end, value);
            break;
        case kEndLow:
            v.end = with_low(v.end, value);
            break;
        case kVolume:
            v.set_volume_register(value);
            break;
        case kCurrentHigh:
            v.current = with_high(v.current, value);
            break;
        case kCurrentLow:
            v.current = with_low(v.current, value);
            break;
        default:
            break;
    }
    note_voice_change(i, reg);
}

template <bool kWorkOutStill>
inline bool Gf1Chip::write_leaves_voice8(uint32_t i, uint8_t reg, uint8_t value) {
    const Gf1Voice& v = voices_[i];
    // Whether the control registers stay as they are up to now: known without a call while
    // the frame the voice stays still through is worked out and not passed.
    const auto still = [&] {
        return kWorkOutStill ? !controls_may_move(i) : now_ <= stillUntil_[i];
    };
    switch (reg) {
        case kVoiceControl:
            return v.control == control_value(value) && still();
        case kRampRate:
            return v.rampRate == value;
        case kRampStart:
            return v.rampStart == value;
        case kRampEnd:
            return v.rampEnd == value;
        case kPan:
            return v.pan == (value & 15);
        case kVolumeControl:
            return v.volumeControl == control_value(value) && still();
        default:
            return true;  // no 8-bit register there
    }
}

inline bool Gf1Chip::write_leaves_voice16(uint32_t i, uint8_t reg, uint16_t value) {
    const Gf1Voice& v = voices_[i];
    switch (reg) {
        case kFrequency:
            return v.frequency == value;
        case kStartHigh:
            return v.start == with_high(v.start, value);
        case kStartLow:
            return v.start == with_low(v.start, value);
        case kEndHigh:
            return v.end == with_high(v.end, value);
        case kEndLow:
            return v.end == with_low(v.end, value);
        case kVolume:
            return !v.ramping() && v.volume == Gf1Voice::volume_of_register(value);
        case kCurrentHigh:
            return !v.running() && v.current == with_high(v.current, value);
        case kCurrentLow:
            return !v.running() && v.current == with_low(v.current, value);
        default:
            return true;  // no 16-bit register there
    }
}

uint64_t Gf1Chip::controls_still_until(uint32_t i) const {
    const Gf1Voice& v = voices_[i];
    // The frames of plain movement before the one that reaches a boundary: through them
    // nothing but the position and the volume changes.
    uint64_t still = Gf1Voice::kNoBoundary;
    if (boundary_moves_controls(v)) still = v.free_position_steps();
    return mixedTo_[i] + std::min<uint64_t>(still, v.free_ramp_steps());
}

int32_t Gf1Chip::read_register(uint8_t voice, uint8_t reg) {
    // A voice register is read as the voice is now: mixed up to now if it could show the
    // frames since it was last mixed. Whatever that needs is out of line, so that a read
    // without it needs no stack frame.
    const uint32_t i = voice & 31u;
    const Gf1Voice& v = voices_[i];
    const bool behind = mixedTo_[i] != now_;
    switch (reg) {
        case kReadOffset + kVoiceControl:
            return control_register<false>(i);
        case kReadOffset + kFrequency:
            return v.frequency;
        case kReadOffset + kStartHigh:
            return location_high(v.start);
        case kReadOffset + kStartLow:
            return location_low(v.start);
        case kReadOffset + kEndHigh:
            return location_high(v.end);
        case kReadOffset + kEndLow:
            return location_low(v.end);
        case kReadOffset + kRampRate:
            return v.rampRate;
        case kReadOffset + kRampStart:
            return v.rampStart;
        case kReadOffset + kRampEnd:
            return v.rampEnd;
        case kReadOffset + kVolume:
            if (behind && v.ramping()) return moved_register(i, reg);
            return v.volume_register();
        case kReadOffset + kCurrentHigh:
            if (behind && v.running()) return moved_register(i, reg);
            return location_high(v.current);
        case kReadOffset + kCurrentLow:
            if (behind && v.running()) return moved_register(i, reg);
            return location_low(v.current);
        case kReadOffset + kPan:
            return v.pan;
        case kReadOffset + kVolumeControl:
            return control_register<true>(i);
        case kReadOffset + kActiveVoices:
            return active_voices_register_;
        case kReset:
            return reset_;
        default:
            return -1;
    }
}

uint8_t Gf1Chip::control_after_moving(uint32_t i, bool volume) {
    if (now_ > (stillUntil_[i] = controls_still_until(i))) mix_voice_to_now(i);
    return control_byte(voices_[i], volume);
}

int32_t Gf1Chip::moved_register(uint32_t i, uint8_t reg) {
    mix_voice_to_now(i);
    const Gf1Voice& v = voices_[i];
    if (reg == kReadOffset + kVolume) return v.volume_register();
    return reg == kReadOffset + kCurrentHigh ? location_high(v.current) : location_low(v.current);
}

void Gf1Chip::reset_voices() {
    for (Gf1Voice& v : voices_) {
        v.control = kStopped;
        v.volumeControl = kStopped;
        v.volume = 0;
        v.pan = 7;
    }
    mayDependOnDram_ = 0;
    stillUntil_.fill(0);
    active_voices_ = kMinActiveVoices;
    active_voices_register_ = 0xCD;
    dram_address_high_ = 0;
    dram_address_low_ = 0;
}

void Gf1Chip::write_reset(uint8_t value) {
    // A reset may set the voice count, and its run bit starts or stops every voice.
    catch_up();
    finish_output();
    if ((value & kResetRun) == 0) reset_voices();
    reset_ = value & 0x07;
}

std::array<uint16_t, kVoiceCount> Gf1Chip::take_voice_peaks() {
    bring_all_voices();
    metering_ = true;
    std::array<uint16_t, kVoiceCount> out = peaks_;
    peaks_.fill(0);
    return out;
}

}  // namespace kvt
