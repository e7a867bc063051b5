// timer_chips.cpp - port decoding and the shared clock of the PIT and the 8259.
#include "hardware/timer_chips.h"

namespace kvt::pc {

void TimerChips::out8(uint16_t port, uint8_t value) {
    switch (port) {
        case kPitChannel0Port:
            pit_.write_count(value, now_);
            nextPulse_ = pit_.next_pulse_after(now_);
            break;
        case kPitControlPort:
            pit_.write_control(value, now_);
            nextPulse_ = pit_.next_pulse_after(now_);
            break;
        case kPicCommandPort:
            pic_.write_command(value);
            break;
        case kPicMaskPort:
            pic_.write_mask(value);
            break;
        default:
            break;  // channels 1 and 2
    }
}

uint8_t TimerChips::in8(uint16_t port) {
    switch (port) {
        case kPitChannel0Port:
            return pit_.read_count(now_);
        case kPicMaskPort:
            return pic_.read_mask();
        default:
            return 0;
    }
}

void TimerChips::advance_past_pulse(uint64_t to) {
    // Several pulses in one step all land on the one request bit; all but the first are lost
    // unless the machine delivers in between, which it does by stepping pulse by pulse.
    pic_.raise(pit_.advance(now_, to));
    now_ = to;
    nextPulse_ = pit_.next_pulse_after(now_);
}

uint64_t TimerChips::counts_to_next_pulse() const {
    return nextPulse_ == kNever ? kNever : nextPulse_ - now_;
}

}  // namespace kvt::pc
