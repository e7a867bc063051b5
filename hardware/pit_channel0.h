// pit_channel0.h - channel 0 of the PC's 8253/8254 programmable interval timer.
//
// The model knows exactly what the player and the BIOS do with the chip: the control word
// 0x34 (channel 0, low byte then high byte, mode 2, binary), count writes in two bytes
// (0 stands for 65,536), the counter-latch command 0x00 and reading the latched count low
// byte first. Time is kept by the caller in timer counts (input clocks, 1,193,182 a second);
// every call that depends on time takes the current time, which never goes backwards.
//
// Mode 2 (rate generator): a count N, once written, is counted down from N to 1 and reloaded;
// the output gives one pulse, which raises IRQ 0, every N counts. A control word stops the
// counter until the new count is complete; a count written while the counter runs, without
// a control word before it, takes effect at the next reload.
#ifndef KVT_HARDWARE_PIT_CHANNEL0_H
#define KVT_HARDWARE_PIT_CHANNEL0_H

#include <cstdint>

namespace kvt::pc {

constexpr uint16_t kPitChannel0Port = 0x40;
constexpr uint16_t kPitControlPort = 0x43;
constexpr uint32_t kPitFullPeriod = 65536;
constexpr uint64_t kNever = UINT64_MAX;

class PitChannel0 {
  public:
    // At power-on the BIOS leaves channel 0 counting the full period from time 0.
    PitChannel0() = default;

    // A write to port 0x43. Control words for channels 1 and 2 and the 8254's read-back
    // command are ignored; for channel 0 every mode is counted as mode 2 (mode 3, which the
    // BIOS uses, interrupts at the same rate; only its read-back differs).
    void write_control(uint8_t value, uint64_t now);
    // A write to port 0x40: the next byte of the count (low byte first with access mode 3).
    void write_count(uint8_t value, uint64_t now);
    // A read of port 0x40: the latched count if a latch command is pending (low byte, then
    // high byte, then the latch is released), otherwise the live count the same way.
    uint8_t read_count(uint64_t now);

    // The count the counter holds at `now`: N - (elapsed mod N), where 65,536 reads as 0
    // in 16 bits. While stopped (control word written, count incomplete) the last count.
    uint16_t count_at(uint64_t now) const;
    // Time of the first output pulse strictly after `after`, or kNever while stopped.
    uint64_t next_pulse_after(uint64_t after) const;
    // Number of pulses in the half-open span (from, to]; applies a pending count at the
    // reloads it passes. `to` must not be earlier than any time given before.
    uint64_t advance(uint64_t from, uint64_t to);

    // The count now in force (1..65,536), and whether the counter runs.
    uint32_t period() const { return period_; }
    bool running() const { return running_; }

  private:
    void reload_at(uint64_t time);

    uint8_t control_ = 0x34;
    uint32_t period_ = kPitFullPeriod;
    uint64_t start_ = 0;  // time at which the current count was (re)loaded
    bool running_ = true;
    bool pending_ = false;  // a count written while running waits for the reload
    uint32_t pendingPeriod_ = 0;
    uint8_t lowByte_ = 0;
    bool writeHigh_ = false;  // the next count byte is the high byte
    bool latched_ = false;
    uint16_t latch_ = 0;
    bool readHigh_ = false;  // the next read gives the high byte
};

}  // namespace kvt::pc

#endif
