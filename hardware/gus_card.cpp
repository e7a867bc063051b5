// gus_card.cpp - decoding the board's ports into GF1 register accesses.
#include "hardware/gus_card.h"

#include "gus/registers.h"

namespace kvt {

uint16_t GusCard::read_selected() {
    uint16_t v = 0;
    if (!chip_.read(voice_, selected_.reg, v)) return selected_.data;
    return Gf1Chip::is_wide(selected_.reg) ? v : static_cast<uint16_t>(v << 8);
}

void GusCard::out16_as_bytes(uint32_t off, uint16_t value) {
    out8_at(off, static_cast<uint8_t>(value));
    out8_at(off + 1, static_cast<uint8_t>(value >> 8));
}

}  // namespace kvt
