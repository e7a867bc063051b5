// gus_card.cpp - decoding the board's ports into GF1 register accesses.
#include "hardware/gus_card.h"

#include "gus/registers.h"

namespace kvt {

using gf1::kDataHighPort;
using gf1::kDataLowPort;
using gf1::kDramPort;
using gf1::kMixControlPort;
using gf1::kRegisterSelectPort;
using gf1::kVoiceSelectPort;

void GusCard::commit() {
    if (Gf1Chip::is_wide(register_)) {
        chip_.write16(voice_, register_, data_);
    } else {
        // An 8-bit register travels in the high byte of the data word.
        chip_.write8(voice_, register_, static_cast<uint8_t>(data_ >> 8));
    }
}

uint16_t GusCard::read_selected() const {
    uint16_t v = 0;
    if (!chip_.read(voice_, register_, v)) return data_;
    return Gf1Chip::is_wide(register_) ? v : static_cast<uint16_t>(v << 8);
}

void GusCard::out8(uint16_t port, uint8_t value) {
    switch (static_cast<uint16_t>(port - base_)) {
        case kMixControlPort:
            chip_.set_mix_control(value);
            break;
        case kVoiceSelectPort:
            voice_ = value & 31;
            break;
        case kRegisterSelectPort:
            register_ = value;
            data_ = 0;
            break;
        case kDataLowPort:
            data_ = static_cast<uint16_t>((data_ & 0xFF00) | value);
            break;
        case kDataHighPort:
            data_ = static_cast<uint16_t>((data_ & 0x00FF) | (value << 8));
            commit();
            break;
        case kDramPort:
            chip_.dram_write(value);
            break;
        default:
            break;
    }
}

void GusCard::out16(uint16_t port, uint16_t value) {
    if (static_cast<uint16_t>(port - base_) == kDataLowPort) {
        data_ = value;
        commit();
        return;
    }
    // A 16-bit write elsewhere reaches the port and the next one, as on the ISA bus.
    out8(port, static_cast<uint8_t>(value));
    out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t GusCard::in8(uint16_t port) {
    switch (static_cast<uint16_t>(port - base_)) {
        case kVoiceSelectPort:
            return voice_;
        case kRegisterSelectPort:
            return register_;
        case kDataLowPort:
            return static_cast<uint8_t>(read_selected());
        case kDataHighPort:
            return static_cast<uint8_t>(read_selected() >> 8);
        case kDramPort:
            return chip_.dram_read();
        default:
            return 0xFF;
    }
}

uint16_t GusCard::in16(uint16_t port) {
    if (static_cast<uint16_t>(port - base_) == kDataLowPort) return read_selected();
    const uint8_t lo = in8(port);
    return static_cast<uint16_t>(lo | (in8(static_cast<uint16_t>(port + 1)) << 8));
}

}  // namespace kvt
