// timer_chips.h - the PC's timer and interrupt controller as a machine sees them: PIT
// channel 0 feeding the master 8259's IRQ 0 line, behind their ports, on one clock of timer
// counts.
//
// How a machine uses it:
//   - Route port accesses: handles(port) tells whether a port belongs here (0x40..0x43,
//     0x20, 0x21); out8/in8 do the access at the current time.
//   - Advance time: advance(counts) moves the clock; every timer pulse on the way raises
//     the IRQ 0 request. To deliver interrupts at the exact moment they fall, step with
//     counts_to_next_pulse() and look at irq0_due() after each step.
//   - Deliver: when irq0_due() and the processor's interrupt flag is set, call
//     acknowledge_irq0() and run the handler; the handler's end of interrupt (0x20 to port
//     0x20) ends the service, after which the next pulse can be taken, also nested inside
//     the handler once it enables interrupts.
#ifndef KVT_HARDWARE_TIMER_CHIPS_H
#define KVT_HARDWARE_TIMER_CHIPS_H

#include <cstdint>

#include "hardware/pic_irq0.h"
#include "hardware/pit_channel0.h"

namespace kvt::pc {

// The PIT's input clock: timer counts per second.
constexpr uint32_t kPitClockHz = 1193182;

class TimerChips {
  public:
    static bool handles(uint16_t port) {
        return (port >= kPitChannel0Port && port <= kPitControlPort) || port == kPicCommandPort ||
               port == kPicMaskPort;
    }
    void out8(uint16_t port, uint8_t value);
    // Ports 0x41 and 0x42 (channels 1 and 2, not modelled) and 0x20 read as 0.
    uint8_t in8(uint16_t port);

    uint64_t now() const { return now_; }
    void advance(uint64_t counts) {
        // No pulse on the way, so no reload either: the counter's state stays as it is.
        if (now_ + counts < nextPulse_) {
            now_ += counts;
            return;
        }
        advance_past_pulse(now_ + counts);
    }
    // advance() for a step known to end before the next pulse.
    void advance_before_pulse(uint64_t counts) { now_ += counts; }
    // The time of the next timer pulse, or kNever while the timer is stopped.
    uint64_t next_pulse() const { return nextPulse_; }
    // Counts from now to the next timer pulse (at least 1), or kNever while the timer is
    // stopped between a control word and its count.
    uint64_t counts_to_next_pulse() const;

    bool irq0_due() const { return pic_.due(); }
    void acknowledge_irq0() { pic_.acknowledge(); }

    const PitChannel0& pit() const { return pit_; }
    const PicIrq0& pic() const { return pic_; }
    PicIrq0& pic() { return pic_; }

  private:
    void advance_past_pulse(uint64_t to);

    uint64_t now_ = 0;
    PitChannel0 pit_;
    PicIrq0 pic_;
    // The time of the next pulse, kept because the machine advances by one count at every
    // port access: until then advance() only moves the clock. Recomputed after a pulse and
    // after every write to the timer's ports.
    uint64_t nextPulse_ = pit_.next_pulse_after(0);
};

}  // namespace kvt::pc

#endif
