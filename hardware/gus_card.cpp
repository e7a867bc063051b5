// gus_card.cpp - decoding the board's ports into GF1 register accesses.
#include "hardware/gus_card.h"

#include "gus/registers.h"

namespace kvt {

uint16_t GusCard::read_selected() {
    const int32_t v = chip_.read_register(voice_, selected_.reg);
    if (v < 0) return selected_.data;
    // An 8-bit value of 0x41 reads as 0x4100.
    return static_cast<uint16_t>(Gf1Chip::is_wide(selected_.reg) ? v : v << 8);
}

uint8_t GusCard::read_selected_high() {
    const int32_t v = chip_.read_register(voice_, selected_.reg);
    if (v < 0) return static_cast<uint8_t>(selected_.data >> 8);
    return static_cast<uint8_t>(Gf1Chip::is_wide(selected_.reg) ? v >> 8 : v);
}

uint16_t GusCard::in16_as_bytes(uint32_t off) {
    // Read in its own statement, because the operands of | have no fixed order.
    const uint8_t lo = in8_at(off);
    return static_cast<uint16_t>(lo | (in8_at(off + 1) << 8));
}

void GusCard::out16_as_bytes(uint32_t off, uint16_t value) {
    // Low byte first: a word to 0x103 selects a register, clearing the data word, and then latches
    // its high byte through 0x104.
    out8_at(off, static_cast<uint8_t>(value));
    out8_at(off + 1, static_cast<uint8_t>(value >> 8));
}

}  // namespace kvt
