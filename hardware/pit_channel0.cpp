// pit_channel0.cpp - counting, count writes and the latch of PIT channel 0.
#include "hardware/pit_channel0.h"

namespace kvt::pc {
namespace {
uint32_t period_of(uint16_t count) {
    return count == 0 ? kPitFullPeriod : count;
}
}  // namespace

void PitChannel0::write_control(uint8_t value, uint64_t now) {
    if ((value >> 6) != 0) return;  // channels 1 and 2, or the read-back command
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {
        // Counter latch: the count is frozen for reading until both bytes are read. A second
        // latch before that is ignored, as on the chip.
        if (!latched_) {
            latch_ = count_at(now);
            latched_ = true;
            readHigh_ = false;
        }
        return;
    }
    control_ = value;
    running_ = false;
    pending_ = false;
    writeHigh_ = false;
    readHigh_ = false;
    latched_ = false;
}

void PitChannel0::write_count(uint8_t value, uint64_t now) {
    uint8_t access = (control_ >> 4) & 3;
    uint16_t count;
    if (access == 3) {
        if (!writeHigh_) {
            lowByte_ = value;
            writeHigh_ = true;
            return;
        }
        writeHigh_ = false;
        count = static_cast<uint16_t>(lowByte_ | (value << 8));
    } else if (access == 1) {
        count = value;
    } else {
        count = static_cast<uint16_t>(value << 8);
    }
    if (!running_) {
        // After a control word counting starts with the completed count.
        period_ = period_of(count);
        start_ = now;
        running_ = true;
    } else {
        pending_ = true;
        pendingPeriod_ = period_of(count);
    }
}

uint8_t PitChannel0::read_count(uint64_t now) {
    uint16_t value = latched_ ? latch_ : count_at(now);
    uint8_t byte = readHigh_ ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
    if (readHigh_) latched_ = false;
    readHigh_ = !readHigh_;
    return byte;
}

uint16_t PitChannel0::count_at(uint64_t now) const {
    if (!running_) return static_cast<uint16_t>(period_);
    uint64_t elapsed = now - start_;
    // A pending count is not visible before the reload, and advance() applies it at the
    // reload, so the current period is the one to use here.
    return static_cast<uint16_t>(period_ - elapsed % period_);
}

uint64_t PitChannel0::next_pulse_after(uint64_t after) const {
    if (!running_) return kNever;
    uint64_t elapsed = after - start_;
    return start_ + (elapsed / period_ + 1) * period_;
}

void PitChannel0::reload_at(uint64_t time) {
    start_ = time;
    if (pending_) {
        period_ = pendingPeriod_;
        pending_ = false;
    }
}

uint64_t PitChannel0::advance(uint64_t from, uint64_t to) {
    if (!running_ || to <= from) return 0;
    uint64_t pulses = 0;
    // With a count waiting, the first reload changes the period: take that one pulse alone.
    if (pending_) {
        uint64_t first = next_pulse_after(from);
        if (first > to) return 0;
        reload_at(first);
        pulses = 1;
        from = first;
    }
    uint64_t before = (from - start_) / period_;
    uint64_t after = (to - start_) / period_;
    pulses += after - before;
    // Keep start_ close to now so that the arithmetic stays small.
    start_ += after * period_;
    return pulses;
}

}  // namespace kvt::pc
