// gf1_chip.h - the GF1 synthesiser: 1 MiB of sample memory, 32 voices, the mixer.
//
// The chip is driven by register number (see gus/registers.h) for a given voice; the port
// protocol that selects voice and register lives in gus_card.h. Time moves in output frames
// at the chip's own rate, 617,400 / active voices per second: advance() lets frames pass,
// take() hands them out.
//
// Voices are mixed lazily. Each keeps the frame it has been mixed up to; the frames that
// have passed since are mixed only when something needs them: an access to that voice's
// registers (it must see itself as it is now), a global register (active voices, reset, mix
// control, which change how every voice sounds from now on), a DRAM write while a voice may
// be sounding (the voice must have played the old bytes first), and the output. A voice's
// frames depend only on its own registers and DRAM, and voices are summed in 32 bits before
// the output stage saturates them, so the order and the length of the pieces change no
// sample: a voice runs a whole tick in one piece instead of a few dozen frames between
// accesses to other voices.
//
// Behaviour where cards and their emulations leave a choice, and what we chose:
// - Every frame each active voice (1) contributes the sample at its position, linearly
//   interpolated with the next sample in memory by the 9-bit fraction, times its volume,
//   (2) moves if it runs, (3) steps its ramp if that runs. Interpolation is always on, as the
//   card's documentation describes it; the partner of the last sample is the next memory
//   location, not the loop start.
// - A stopped voice still sounds: it keeps giving the sample at its position times its
//   volume, as measured on real cards. Voices at and above the active count neither sound
//   nor move.
// - Active voices decode from bits 4..0 (+1), at least 14; a reset sets 14.
// - A reset (register 0x4C bit 0 clear) stops every voice and ramp, sets volumes to 0 and
//   pans to 7, keeps locations, frequencies and DRAM. While bit 0 is clear nothing moves;
//   with bit 0 set the voices run, and they are heard only while the DAC bit (1) is also set
//   and the board's line output is enabled (mix control bit 1 clear).
// - Output level and clipping: unity gain (a full-scale sample at full volume and pan hard
//   left gives full scale on the left), voices summed and saturated to 16 bits as a DAC
//   saturates. Several loud voices therefore clip, as they do on the card; mixing quieter is
//   the song's business, and a hidden attenuation would make every song quieter than the
//   card plays it.
#ifndef KVT_HARDWARE_GF1_CHIP_H
#define KVT_HARDWARE_GF1_CHIP_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "buffers/uncleared_allocator.h"
#include "gus/registers.h"
#include "hardware/gf1_mix_kernels.h"
#include "hardware/gf1_voice.h"

namespace kvt {

// The machine whose clock the chip's frames follow. The chip calls catch_up() before a
// write to the voice count or the reset, which needs its frames up to the access's count:
// the frames before it are made at the old rate, or as the voices moved or stood before it.
class Gf1Clock {
  public:
    virtual void catch_up() = 0;

  protected:
    ~Gf1Clock() = default;
};

class Gf1Chip {
  public:
    Gf1Chip();

    void follow_clock(Gf1Clock* clock) { clock_ = clock; }

    // Register writes, for the given voice (ignored by global registers). 8-bit registers
    // through write8, 16-bit ones through write16; a write to a register of the other width
    // or to a number the chip does not have is ignored.
    void write8(uint8_t voice, uint8_t reg, uint8_t value);
    void write16(uint8_t voice, uint8_t reg, uint16_t value) {
        // The DRAM address comes before every byte of an upload.
        if (reg == gf1::kDramAddressLow) return set_dram_address_low(value);
        write16_voice(voice, reg, value);
    }
    // A 16-bit register's write for a caller that knows it is not the DRAM address.
    void write16_voice(uint8_t voice, uint8_t reg, uint16_t value);
    // True for the 16-bit registers (by write or read number).
    static constexpr bool is_wide(uint8_t reg) {
        return (kWideRegisters[reg >> 5] >> (reg & 31)) & 1u;
    }
    // Register reads by read number (voice registers + 0x80, globals as they are): the
    // value, or -1 for numbers without a read-back.
    [[gnu::noinline]] int32_t read_register(uint8_t voice, uint8_t reg);
    // The two control registers as read_register gives them (kVolume: the volume control's,
    // otherwise the voice control's), which a driver reads at every update, and volume
    // control over and over while it waits for its ramps. Inline while the voice stands
    // still, which a poll mostly finds: the frame the controls stay still through is tested
    // first. The voice is a number below 32, as a card keeps its selection, so that the
    // poll takes it as it comes.
    template <bool kVolume>
    uint8_t control_register(uint32_t i) {
        if (now_ > stillUntil_[i] && mixedTo_[i] != now_) return control_after_moving(i, kVolume);
        return control_byte(voices_[i], kVolume);
    }

    // The byte at the DRAM address held in registers 0x43/0x44 (the address does not move).
    uint8_t dram_read() const { return dram_[dram_address()]; }
    // During an upload no voice sounds, and the write costs nothing more than the store. The
    // rarer case is a call at the end, so that the common one needs no registers saved.
    void dram_write(uint8_t value) {
        if (mayDependOnDram_ != 0) return dram_write_under_voices(value);
        store_dram(value);
    }
    const uint8_t* dram() const { return dram_.data(); }

    // What the card's data port does with a write, by the register selected: one half of
    // the DRAM address (the upload's registers, done inline), another 16-bit register, or
    // another 8-bit one (which takes the high byte of the data word).
    enum class DataWrite : uint8_t { DramAddressLow, DramAddressHigh, Wide, Narrow };
    static constexpr DataWrite data_write(uint8_t reg) { return kDataWrites[reg]; }
    // The address's halves are kept apart, each stored and read back at its own width: an
    // upload writes the low half before every byte, and a wider read of a narrower store
    // just made waits for the store to finish instead of taking its value.
    void set_dram_address_low(uint16_t value) { dram_address_low_ = value; }
    void set_dram_address_high(uint8_t value) {
        dram_address_high_ = static_cast<uint32_t>(value & 15) << 16;
    }
    uint32_t dram_address() const { return dram_address_high_ + dram_address_low_; }

    // Out of line: the output up to now is finished under the old setting first.
    void set_mix_control(uint8_t value);
    uint8_t mix_control() const { return mix_control_; }

    uint32_t active_voices() const { return active_voices_; }
    // Held in reset (its run bit clear) nothing moves and nothing sounds, whatever the voices'
    // registers say: frames that pass change nothing but their count, so a machine may leave
    // them to fall due in bulk until the reset is written (which catches them up first).
    bool held_in_reset() const { return !(reset_ & gf1::kResetRun); }
    // A voice's registers as of the last take() or the last access that needed it mixed.
    const gf1::Gf1Voice& voice(uint32_t i) const { return voices_[i & 31]; }

    // The most frames that may pass without being taken.
    static constexpr size_t kMaxPendingFrames = 1024;
    // Lets `frames` frames pass (pending_frames() + frames at most kMaxPendingFrames).
    void advance(size_t frames) { now_ += frames; }
    size_t pending_frames() const { return static_cast<size_t>(now_ - base_); }
    // Hands out every frame that has passed as interleaved 16-bit stereo (null: drops
    // them; the voices move all the same).
    void take(int16_t* stereo);
    // Runs the chip for `frames` frames from a moment with nothing pending and writes them.
    void render(int16_t* stereo, size_t frames);

    // The output stage's gain, applied to the voices' sum before it is saturated to 16 bits,
    // in units of 2^-16 (kUnityGain, the card's own level, leaves every sample as it is). A
    // listener may turn a song that clips down, or a quiet one up.
    static constexpr int32_t kUnityGain = 1 << 16;
    void set_output_gain(int32_t gain) {
        finish_output();
        gain_ = gain;
    }
    // Output samples (left and right counted apart) that the saturation changed.
    uint64_t clipped_samples() const { return clipped_; }

    // Peak absolute contribution of each voice (before pan, 16-bit scale) since the last call.
    // The peaks are measured from the first call on (it gives zeros): a render that never
    // asks does not pay for them.
    std::array<uint16_t, gf1::kVoiceCount> take_voice_peaks();

  private:
    // Before an access that needs the frames up to now (see Gf1Clock).
    void catch_up() {
        if (clock_ != nullptr) clock_->catch_up();
    }
    // One bit per register number: the 16-bit ones, by write number (the voice registers
    // 0x01..0x05, 0x09..0x0B and the DRAM address 0x43) and by read number (those + 0x80).
    static constexpr uint32_t kWideVoiceRegisters = 0x0E3E;
    static constexpr uint32_t kWideRegisters[8] = {kWideVoiceRegisters, 0, 1u << 3, 0,
                                                   kWideVoiceRegisters, 0, 0,       0};
    // data_write() of every register number, one load at each select.
    static const std::array<DataWrite, 256> kDataWrites;

    // A control register as it reads (the voice keeps both so): the volume control's or the
    // voice control's.
    static uint8_t control_byte(const gf1::Gf1Voice& v, bool volume) {
        return volume ? v.volumeControl : v.control;
    }
    // read_register's ways out of line: a control register of voice i (the volume control's
    // or the voice control's) once the frame it stays still through has passed, worked out
    // again and mixed up to now if that has passed as well; and the volume or the position,
    // mixed up to now, of a voice that ramps or runs.
    [[gnu::noinline]] uint8_t control_after_moving(uint32_t i, bool volume);
    [[gnu::noinline]] int32_t moved_register(uint32_t i, uint8_t reg);
    [[gnu::always_inline]] void write_voice8(gf1::Gf1Voice& v, uint8_t reg, uint8_t value);
    // The ways of a voice register's write out of the tests: the write to a voice mixed up
    // to now, the write that may change a voice not mixed up to now (the 8-bit one tests
    // its control registers fully there), and a global register's write. Out of line, so
    // that a write that leaves the voice as it is needs no stack frame.
    [[gnu::noinline]] void set_voice8(uint32_t i, uint8_t reg, uint8_t value);
    [[gnu::noinline]] void set_voice16(uint32_t i, uint8_t reg, uint16_t value);
    [[gnu::noinline]] void change_voice8(uint32_t i, uint8_t reg, uint8_t value);
    [[gnu::noinline]] void change_voice16(uint32_t i, uint8_t reg, uint16_t value);
    [[gnu::noinline]] void write_global8(uint8_t reg, uint8_t value);
    void reset_voices();
    void write_reset(uint8_t value);
    // Mixes voice i up to now; mostly it is there already.
    void bring_voice(uint32_t i) {
        if (mixedTo_[i] != now_) mix_voice_to_now(i);
    }
    // A voice is mixed only when its frames since mixedTo_ could change what an access sees
    // or does; otherwise they are mixed later in one piece, with the same result. Only the
    // position, the volume and the two control registers move by themselves: the position
    // while the voice runs, the volume while its ramp runs, the voice control only at a
    // boundary that stops the voice, turns it or raises its interrupt (a forward loop's wrap
    // leaves it as it is) and the volume control only at the ramp's end. A read of any other
    // register, and a write that leaves the voice as it is, needs no mixing.
    //
    // Whether a control register of voice i could have changed since mixedTo_. Both stay as
    // they are through frame stillUntil_[i] (0: not yet worked out since the voice last
    // changed), which spares a driver's repeated reads of a ramping voice the work.
    bool controls_may_move(uint32_t i) {
        return now_ > stillUntil_[i] && now_ > (stillUntil_[i] = controls_still_until(i));
    }
    uint64_t controls_still_until(uint32_t i) const;
    // Inside the register writes (a driver's update mostly writes values a voice already
    // has, or a voice it has just written): no call for the test. Without kWorkOutStill a
    // control register's write is taken to change the voice unless the frame it stays still
    // through is known and not passed; the change's way then works it out.
    template <bool kWorkOutStill>
    [[gnu::always_inline]] bool write_leaves_voice8(uint32_t i, uint8_t reg, uint8_t value);
    [[gnu::always_inline]] bool write_leaves_voice16(uint32_t i, uint8_t reg, uint16_t value);
    // After voice i is changed by a write of `reg`: the frame its controls stay still through
    // holds on unless the register is one it was worked out from, and after a write of its
    // volume or volume control what it may depend on is noted again (whether it may sound
    // follows from those two alone, so a write of another register leaves that as it was).
    void note_voice_change(uint32_t i, uint8_t reg) {
        if (!keeps_still_frame(voices_[i], reg)) stillUntil_[i] = 0;
        if (reg == gf1::kVolume || reg == gf1::kVolumeControl) note_dram_dependence(i);
    }
    // Whether the position's boundary can change the voice control: not on a plain forward
    // loop without its interrupt, whose wrap leaves the controls as they are.
    static bool boundary_moves_controls(const gf1::Gf1Voice& v) {
        return (v.control & (gf1::kLoop | gf1::kBidirectional | gf1::kIrqEnable)) != gf1::kLoop;
    }
    // Whether a write of `reg` (already made) leaves the frame worked out by
    // controls_still_until as it was: the pan never counts; the volume and the ramp's rate and
    // bounds count only while the ramp runs; the frequency and the locations only while the
    // voice runs toward a boundary that changes its controls. The two controls always count.
    static bool keeps_still_frame(const gf1::Gf1Voice& v, uint8_t reg) {
        switch (reg) {
            case gf1::kPan:
                return true;
            case gf1::kVolume:
            case gf1::kRampRate:
            case gf1::kRampStart:
            case gf1::kRampEnd:
                return !v.ramping();
            case gf1::kFrequency:
            case gf1::kStartHigh:
            case gf1::kStartLow:
            case gf1::kEndHigh:
            case gf1::kEndLow:
            case gf1::kCurrentHigh:
            case gf1::kCurrentLow:
                return !v.running() || !boundary_moves_controls(v);
            default:
                return false;
        }
    }
    void mix_voice_to_now(uint32_t i);  // gf1_mix.cpp
    void bring_all_voices();
    void bring_sounding_voices();
    // A DRAM write while voices may read the memory: they are brought up to now first.
    void dram_write_under_voices(uint8_t value);
    // The byte past the end mirrors address 0 (the interpolation partner of the last
    // location is the first one, and the mixer reads it without wrapping the address); the
    // mixer copies it before it reads, so that a store is only the store.
    void store_dram(uint8_t value) { dram_[dram_address()] = value; }
    // Every voice mixed and the output stage applied up to now, before a change to what the
    // output stage or every voice does.
    void finish_output();
    void finish_output_into(int16_t* out);  // the same into `out`, the block's start
    void note_dram_dependence(uint32_t i);
    // Adds one voice's contribution for `frames` frames into the accumulators (gf1_mix.cpp).
    void mix_voice(gf1::Gf1Voice& v, uint32_t index, int32_t* acc, size_t frames);
    template <bool kWide, bool kMeter>
    void mix_voice_as(gf1::Gf1Voice& v, uint32_t index, int32_t* acc, size_t frames);

    const gf1::MixKernels& kernels_;
    // kDramSize bytes, the mirror of byte 0, padding; in the large buffers' pages.
    std::vector<uint8_t, buffers::UnclearedAllocator<uint8_t>> dram_;
    std::array<gf1::Gf1Voice, gf1::kVoiceCount> voices_{};
    // Frames since the chip started: now_, the first not taken (base_), and how far each
    // voice is mixed; the pending frames' sums and, as far as the output stage has run over
    // them (finished_ frames from base_), their output.
    uint64_t now_ = 0;
    uint64_t base_ = 0;
    std::array<uint64_t, gf1::kVoiceCount> mixedTo_{};
    std::array<uint64_t, gf1::kVoiceCount> stillUntil_{};
    size_t finished_ = 0;
    std::vector<int32_t> acc_;
    std::vector<int16_t> out_;
    // The voices whose pending frames could change with DRAM: those that ramp or whose
    // volume is above the silent octave.
    uint32_t mayDependOnDram_ = 0;
    int32_t gain_ = kUnityGain;
    uint64_t clipped_ = 0;
    std::array<uint16_t, gf1::kVoiceCount> peaks_{};
    uint32_t dram_address_high_ = 0;  // bits 16..19 of the DRAM address, in place
    uint16_t dram_address_low_ = 0;
    uint32_t active_voices_ = gf1::kMinActiveVoices;
    uint8_t active_voices_register_ = 0xCD;
    uint8_t reset_ = 0;
    uint8_t mix_control_ = gf1::kMixPowerUp;
    bool metering_ = false;
    Gf1Clock* clock_ = nullptr;
};

inline constexpr std::array<Gf1Chip::DataWrite, 256> Gf1Chip::kDataWrites = [] {
    std::array<DataWrite, 256> kinds{};
    for (uint32_t reg = 0; reg < 256; ++reg)
        kinds[reg] = reg == gf1::kDramAddressLow          ? DataWrite::DramAddressLow
                     : reg == gf1::kDramAddressHigh       ? DataWrite::DramAddressHigh
                     : is_wide(static_cast<uint8_t>(reg)) ? DataWrite::Wide
                                                          : DataWrite::Narrow;
    return kinds;
}();

}  // namespace kvt

#endif
