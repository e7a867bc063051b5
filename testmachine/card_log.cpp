// card_log.cpp - building expected card access logs.
#include "testmachine/card_log.h"

#include "testmachine/port_access.h"

namespace kvt {

// Turns chained register calls into the text of the port accesses they stand for. line() formats
// one access through describe() and appends it, so call order is log order. Register calls write
// the register number at base + 0x103 before the data at 0x105 (8-bit) or 0x104 (16-bit).
void CardLog::line(bool write, unsigned width, uint16_t offset, unsigned value) {
    lines_.push_back(describe(PortAccess{write, static_cast<uint8_t>(width),
                                         static_cast<uint16_t>(base_ + offset),
                                         static_cast<uint16_t>(value), 0}));
}

CardLog& CardLog::out(uint16_t offset, uint8_t value) {
    line(true, 8, offset, value);
    return *this;
}

CardLog& CardLog::select(uint8_t voice) {
    return out(0x102, voice);
}

CardLog& CardLog::write8(uint8_t reg, uint8_t value) {
    return out(0x103, reg).out(0x105, value);
}

CardLog& CardLog::write8_twice(uint8_t reg, uint8_t value) {
    // The register stays selected across the delay, so the repeat writes only the data port.
    return write8(reg, value).delay().out(0x105, value);
}

CardLog& CardLog::write16(uint8_t reg, uint16_t value) {
    out(0x103, reg);
    line(true, 16, 0x104, value);
    return *this;
}

CardLog& CardLog::read8(uint8_t reg, uint8_t answer) {
    out(0x103, reg);
    line(false, 8, 0x105, answer);
    return *this;
}

CardLog& CardLog::read16(uint8_t reg, uint16_t answer) {
    out(0x103, reg);
    line(false, 16, 0x104, answer);
    return *this;
}

CardLog& CardLog::delay() {
    for (int i = 0; i < 7; ++i) line(false, 8, 0x107, 0);
    return *this;
}

CardLog& CardLog::set_address(uint8_t highReg, uint32_t address) {
    // Address bits 19..7 go to the first register and bits 6..0 to the top of the next: 0x12345
    // gives 0x0246 and 0x8A00.
    write16(highReg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
    return write16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>(address << 9));
}

CardLog& CardLog::ramp_to_silence() {
    return write8(0x07, 0x04).write8(0x08, 0xFC).write8_twice(0x0D, 0x40);
}

CardLog& CardLog::then(const CardLog& more) {
    lines_.insert(lines_.end(), more.lines_.begin(), more.lines_.end());
    return *this;
}

}  // namespace kvt
