// gus_card.cpp - decoding the board's ports into GF1 register accesses.
#include "hardware/gus_card.h"

#include "gus/registers.h"

namespace kvt {

uint16_t GusCard::read_selected() {
    uint16_t v = 0;
    if (!chip_.read(voice_, register_, v)) return data_;
    return wide_ ? v : static_cast<uint16_t>(v << 8);
}

}  // namespace kvt
