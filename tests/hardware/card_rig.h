// card_rig.h - drives an emulated UltraSound through its ports the way a driver does.
#ifndef KVT_TESTS_VIRTUALPC_CARD_RIG_H
#define KVT_TESTS_VIRTUALPC_CARD_RIG_H

#include <cstdint>
#include <vector>

#include "gus/registers.h"
#include "hardware/chip_timeline.h"
#include "hardware/gus_card.h"

namespace kvt::testing {

// A card at 0x220. By default time stands still between accesses and render() runs the chip
// directly; with timed() every access first brings the chip up to the clock, then costs one
// timer count, as on the virtual PC.
class CardRig : private ChipFrameConsumer {
  public:
    static constexpr uint16_t kBase = 0x220;

    CardRig() : timeline_(card_.chip(), this) {}

    void timed() { timed_ = true; }
    // Timed, and every frame mixed and handed on before each access: the chip as if it mixed
    // every voice at every access, for comparison with its lazy mixing.
    void timed_eagerly() { timed_ = eager_ = true; }
    uint64_t now() const { return now_; }
    // Frames the timeline has rendered (timed mode).
    const std::vector<int16_t>& timed_output() {
        timeline_.flush();
        return collected_;
    }

    void out8(uint16_t offset, uint8_t v) {
        tick();
        card_.out8(kBase + offset, v);
    }
    void out16(uint16_t offset, uint16_t v) {
        tick();
        card_.out16(kBase + offset, v);
    }
    uint8_t in8(uint16_t offset) {
        tick();
        return card_.in8(kBase + offset);
    }
    uint16_t in16(uint16_t offset) {
        tick();
        return card_.in16(kBase + offset);
    }

    void voice(uint8_t v) { out8(0x102, v); }
    void write8(uint8_t reg, uint8_t v) {
        out8(0x103, reg);
        out8(0x105, v);
    }
    void write16(uint8_t reg, uint16_t v) {
        out8(0x103, reg);
        out16(0x104, v);
    }
    uint8_t read8(uint8_t reg) {
        out8(0x103, reg);
        return in8(0x105);
    }
    uint16_t read16(uint8_t reg) {
        out8(0x103, reg);
        return in16(0x104);
    }
    // A byte address into a location register pair, no fraction.
    void set_address(uint8_t highReg, uint32_t address) {
        write16(highReg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
        write16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>((address << 9) & 0xFFFF));
    }
    // The play position as a 20.9 number, from the current location registers.
    uint32_t position() {
        const uint32_t hi = read16(gf1::kCurrentHigh + gf1::kReadOffset);
        const uint32_t lo = read16(gf1::kCurrentLow + gf1::kReadOffset);
        return (hi << 16) | lo;
    }
    void poke(uint32_t address, const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) {
            write16(gf1::kDramAddressLow, static_cast<uint16_t>(address));
            write8(gf1::kDramAddressHigh, static_cast<uint8_t>(address >> 16));
            out8(0x107, b);
            ++address;
        }
    }
    uint8_t peek(uint32_t address) {
        write16(gf1::kDramAddressLow, static_cast<uint16_t>(address));
        write8(gf1::kDramAddressHigh, static_cast<uint8_t>(address >> 16));
        return in8(0x107);
    }

    // The card as a driver leaves it after its start: running with the DAC on, `voices`
    // active voices, every voice stopped at volume 0, line output on.
    void start(uint32_t voices) {
        write8(gf1::kReset, 0x00);
        write8(gf1::kReset, 0x01);
        write8(gf1::kActiveVoices, static_cast<uint8_t>(0xC0 | (voices - 1)));
        for (uint8_t v = 0; v < 32; ++v) {
            voice(v);
            write16(gf1::kVolume, 0);
            write8(gf1::kVoiceControl, 0x03);
            write8(gf1::kVolumeControl, 0x03);
            write8(gf1::kRampRate, 0x3F);
        }
        write8(gf1::kReset, 0x07);
        out8(0x000, 0x09);
    }
    // Programs voice v to play from `start` with the loop [loopStart, end) in `mode`.
    void play(uint8_t v, uint32_t start, uint32_t loopStart, uint32_t end, uint8_t mode,
              uint16_t frequency, uint16_t volume = 0xFFF0, uint8_t pan = 7) {
        voice(v);
        set_address(gf1::kStartHigh, loopStart);
        set_address(gf1::kEndHigh, end);
        set_address(gf1::kCurrentHigh, start);
        write16(gf1::kFrequency, frequency);
        write8(gf1::kPan, pan);
        write16(gf1::kVolume, volume);
        write8(gf1::kVoiceControl, mode);
    }

    // Runs the chip for n frames (untimed mode) and gives them, interleaved stereo.
    std::vector<int16_t> render(size_t frames) {
        std::vector<int16_t> out(2 * frames);
        card_.chip().render(out.data(), frames);
        return out;
    }

    GusCard& card() { return card_; }

  private:
    void tick() {
        if (!timed_) return;
        timeline_.run_to(now_);
        if (eager_) timeline_.flush();
        ++now_;
    }
    void consume(const int16_t* stereo, size_t frames, uint32_t) override {
        collected_.insert(collected_.end(), stereo, stereo + 2 * frames);
    }

    GusCard card_{kBase};
    ChipTimeline timeline_;
    bool timed_ = false;
    bool eager_ = false;
    uint64_t now_ = 0;
    std::vector<int16_t> collected_;
};

}  // namespace kvt::testing

#endif
