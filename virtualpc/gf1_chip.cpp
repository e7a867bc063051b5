// gf1_chip.cpp - the GF1's registers, its voices and its mixer.
#include "virtualpc/gf1_chip.h"

#include <algorithm>

#include "virtualpc/gf1_gain.h"

namespace kvt {

using namespace gf1;

namespace {
// Register writes keep the control bits as written except bit 7 (IRQ pending), which the
// chip owns: writing bits 7 and 5 together sets it, any other write clears it.
uint8_t control_bits(uint8_t value) {
    return value & 0x7F;
}
bool sets_irq(uint8_t value) {
    return (value & 0xA0) == 0xA0;
}
}  // namespace

// kDramSize has to be a power of two, because sample_at wraps its addresses by masking with
// kDramSize - 1.
Gf1Chip::Gf1Chip() : dram_(kDramSize, 0) {}

// Read numbers are the write numbers plus kReadOffset, so both are folded onto one before the
// switch. kDramAddressLow is tested on the raw number instead: with the offset added it is not
// wide, and read() does not answer it.
bool Gf1Chip::is_wide(uint8_t reg) {
    if (reg == kDramAddressLow) return true;
    const uint8_t r = reg >= kReadOffset ? static_cast<uint8_t>(reg - kReadOffset) : reg;
    switch (r) {
        case kFrequency:
        case kStartHigh:
        case kStartLow:
        case kEndHigh:
        case kEndLow:
        case kVolume:
        case kCurrentHigh:
        case kCurrentLow:
            return true;
        default:
            return false;
    }
}

// The mask on the voice number keeps the index within 32 voices. The chip-wide registers (active
// voices, DRAM address, reset) ignore the voice, and a 16-bit register sent here changes nothing.
void Gf1Chip::write8(uint8_t voice, uint8_t reg, uint8_t value) {
    Gf1Voice& v = voices_[voice & 31];
    switch (reg) {
        case kVoiceControl:
            v.control = control_bits(value);
            v.waveIrqPending = sets_irq(value);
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
            v.volumeControl = control_bits(value);
            v.rampIrqPending = sets_irq(value);
            break;
        case kActiveVoices:
            active_voices_register_ = value;
            // The low five bits hold the count minus one: 0xCD gives 13 + 1 = 14. The sum cannot
            // pass 32, and smaller counts are raised to kMinActiveVoices, while the raw byte is
            // kept for reading back.
            active_voices_ = std::max<uint32_t>((value & 31u) + 1, kMinActiveVoices);
            break;
        case kDramAddressHigh:
            // The DRAM address has 20 bits, written in two parts that each keep the other's bits.
            // High 0x3 and low 0x1234 give 0x31234 in either order.
            dram_address_ = (dram_address_ & 0xFFFF) | (static_cast<uint32_t>(value & 15) << 16);
            break;
        case kReset:
            write_reset(value);
            break;
        default:
            break;
    }
}

void Gf1Chip::write16(uint8_t voice, uint8_t reg, uint16_t value) {
    Gf1Voice& v = voices_[voice & 31];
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
        case kDramAddressLow:
            dram_address_ = (dram_address_ & 0xF0000) | value;
            break;
        default:
            break;
    }
}

// On false, value is left untouched. Byte registers come back in the low half, and kReset is
// answered at its own number, without the offset.
bool Gf1Chip::read(uint8_t voice, uint8_t reg, uint16_t& value) const {
    const Gf1Voice& v = voices_[voice & 31];
    switch (reg) {
        case kReadOffset + kVoiceControl:
            // The stored control never holds bit 7, so the pending flag is merged in here. Reading
            // does not clear it.
            value = static_cast<uint16_t>(v.control | (v.waveIrqPending ? kIrqPending : 0));
            return true;
        case kReadOffset + kFrequency:
            value = v.frequency;
            return true;
        case kReadOffset + kStartHigh:
            value = location_high(v.start);
            return true;
        case kReadOffset + kStartLow:
            value = location_low(v.start);
            return true;
        case kReadOffset + kEndHigh:
            value = location_high(v.end);
            return true;
        case kReadOffset + kEndLow:
            value = location_low(v.end);
            return true;
        case kReadOffset + kRampRate:
            value = v.rampRate;
            return true;
        case kReadOffset + kRampStart:
            value = v.rampStart;
            return true;
        case kReadOffset + kRampEnd:
            value = v.rampEnd;
            return true;
        case kReadOffset + kVolume:
            value = v.volume_register();
            return true;
        case kReadOffset + kCurrentHigh:
            value = location_high(v.current);
            return true;
        case kReadOffset + kCurrentLow:
            value = location_low(v.current);
            return true;
        case kReadOffset + kPan:
            value = v.pan;
            return true;
        case kReadOffset + kVolumeControl:
            value = static_cast<uint16_t>(v.volumeControl | (v.rampIrqPending ? kIrqPending : 0));
            return true;
        case kReadOffset + kActiveVoices:
            value = active_voices_register_;
            return true;
        case kReset:
            value = reset_;
            return true;
        default:
            return false;
    }
}

// Stops and silences the voices but leaves their frequencies, locations and ramp settings, as well
// as the DRAM contents and the recorded peaks.
void Gf1Chip::reset_voices() {
    for (Gf1Voice& v : voices_) {
        v.control = kStopped;
        v.waveIrqPending = false;
        v.volumeControl = kStopped;
        v.rampIrqPending = false;
        v.volume = 0;
        v.pan = 7;
    }
    // The count and the register byte are set together, so that a read after reset agrees with
    // what is mixed.
    active_voices_ = kMinActiveVoices;
    active_voices_register_ = 0xCD;
    dram_address_ = 0;
}

// A write with the run bit clear resets the voices again even if the chip was already held in
// reset. Only the low three bits are kept for render() and for reading back.
void Gf1Chip::write_reset(uint8_t value) {
    if ((value & kResetRun) == 0) reset_voices();
    reset_ = value & 0x07;
}

// The position carries 9 fraction bits below the address. The result is interpolated between the
// addressed sample and the next one, in the 16-bit range for both sample widths.
int32_t Gf1Chip::sample_at(const Gf1Voice& v) const {
    const uint32_t a = (v.current >> 9) & (kDramSize - 1);
    const int32_t frac = static_cast<int32_t>(v.current & 511);
    int32_t s0;
    int32_t s1;
    if (v.control & kData16) {
        // A 16-bit voice's address is a word index: bits 19..18 pick the 256 KiB bank, bits
        // 16..0 the word within it, bit 17 is ignored; the next word wraps inside the bank.
        const uint32_t bank = a & 0xC0000;
        // For address 0x1FFFF the bank is 0, this word starts at byte 0x3FFFE, and the next one
        // wraps to byte 0 rather than entering the bank at 0x40000.
        const uint32_t b0 = bank | ((a & 0x1FFFF) << 1);
        const uint32_t b1 = bank | (((a + 1) & 0x1FFFF) << 1);
        s0 = static_cast<int16_t>(dram_[b0] | (dram_[b0 + 1] << 8));
        s1 = static_cast<int16_t>(dram_[b1] | (dram_[b1 + 1] << 8));
    } else {
        // Scaling by 256 brings 8-bit data to the 16-bit range: -128 becomes -32768.
        s0 = static_cast<int8_t>(dram_[a]) * 256;
        s1 = static_cast<int8_t>(dram_[(a + 1) & (kDramSize - 1)]) * 256;
    }
    // With s0 = 0, s1 = 256 and frac = 256, this gives 65536 >> 9 = 128. The largest product,
    // 65535 * 511, still fits in 32 bits.
    return s0 + (((s1 - s0) * frac) >> 9);
}

// Adds to acc instead of overwriting it, so the caller must clear it first. The peak continues
// from the stored one and thus spans several blocks.
void Gf1Chip::mix_voice(Gf1Voice& v, uint32_t index, int32_t* acc, size_t frames) {
    const PanGain pan = kPanGains[v.pan & 15];
    uint32_t peak = peaks_[index];
    auto contribution = [&](const Gf1Voice& voice) {
        // The gain is looked up without the volume's fraction bits. A gain of 1 << 24 leaves the
        // sample unchanged, and the product needs 64 bits.
        const uint32_t gain = volume_gain_q24(voice.volume >> kVolumeFraction);
        const int32_t c =
            static_cast<int32_t>((static_cast<int64_t>(sample_at(voice)) * gain) >> 24);
        // The peak is measured before panning, so a voice's position in the stereo field does not
        // affect it.
        const uint32_t mag = static_cast<uint32_t>(c < 0 ? -c : c);
        if (mag > peak) peak = mag;
        return c;
    };
    if (!v.running() && !v.ramping()) {
        // Nothing moves: the voice gives the same value every frame.
        const int32_t c = contribution(v);
        // Skipping zero only saves the loop, since contribution() has already updated the peak. A
        // stopped voice with volume still adds its held sample as a constant offset.
        if (c != 0) {
            const int32_t l = (c * pan.left) >> 15;
            const int32_t r = (c * pan.right) >> 15;
            for (size_t f = 0; f < frames; ++f) acc[2 * f] += l, acc[2 * f + 1] += r;
        }
    } else {
        for (size_t f = 0; f < frames; ++f) {
            // The sample is taken before the voice moves, so the first frame plays the present
            // position and volume. Both states are tested again on each frame because an advance
            // may end either; the voice then holds its last value.
            const int32_t c = contribution(v);
            acc[2 * f] += (c * pan.left) >> 15;
            acc[2 * f + 1] += (c * pan.right) >> 15;
            if (v.running()) v.advance_position();
            if (v.ramping()) v.advance_ramp();
        }
    }
    peaks_[index] = static_cast<uint16_t>(std::min<uint32_t>(peak, 0xFFFF));
}

// One output frame is one step of each active voice; nothing is resampled here. Working in blocks
// keeps the accumulator small enough for the stack, whatever the number of frames.
void Gf1Chip::render(int16_t* stereo, size_t frames) {
    constexpr size_t kBlock = 256;
    int32_t acc[2 * kBlock];
    // Muting acts on the output alone: with the DAC or line out off, voices still advance and
    // record peaks. With the run bit clear they stand still.
    const bool audible =
        (reset_ & kResetRun) && (reset_ & kResetDac) && !(mix_control_ & kMixLineOutOff);
    while (frames > 0) {
        const size_t n = std::min(frames, kBlock);
        std::fill(acc, acc + 2 * n, 0);
        if (reset_ & kResetRun) {
            for (uint32_t i = 0; i < active_voices_; ++i) mix_voice(voices_[i], i, acc, n);
        }
        for (size_t k = 0; k < 2 * n; ++k) {
            // Clamping comes after all voices are summed, so loud voices of opposite sign can
            // cancel without being clipped first.
            const int32_t s = audible ? std::clamp(acc[k], -32768, 32767) : 0;
            stereo[k] = static_cast<int16_t>(s);
        }
        stereo += 2 * n;
        frames -= n;
    }
}

// Taking the peaks clears them, so each result covers what was rendered since the previous call.
std::array<uint16_t, kVoiceCount> Gf1Chip::take_voice_peaks() {
    std::array<uint16_t, kVoiceCount> out = peaks_;
    peaks_.fill(0);
    return out;
}

}  // namespace kvt
