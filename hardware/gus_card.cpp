// gus_card.cpp - decoding the board's ports into GF1 register accesses.
#include "hardware/gus_card.h"

namespace kvt {

namespace {
constexpr uint16_t kMixControl = 0x000;
constexpr uint16_t kVoiceSelect = 0x102;
constexpr uint16_t kRegisterSelect = 0x103;
constexpr uint16_t kDataLow = 0x104;
constexpr uint16_t kDataHigh = 0x105;
constexpr uint16_t kDramData = 0x107;
}  // namespace

void GusCard::commit() {
    if (Gf1Chip::is_wide(register_)) {
        chip_.write16(voice_, register_, data_);
    } else {
        // An 8-bit register travels in the high byte of the data word.
        chip_.write8(voice_, register_, static_cast<uint8_t>(data_ >> 8));
    }
}

uint16_t GusCard::read_selected() {
    uint16_t v = 0;
    if (!chip_.read(voice_, register_, v)) return data_;
    return Gf1Chip::is_wide(register_) ? v : static_cast<uint16_t>(v << 8);
}

void GusCard::out8(uint16_t port, uint8_t value) {
    switch (static_cast<uint16_t>(port - base_)) {
        case kMixControl:
            chip_.set_mix_control(value);
            break;
        case kVoiceSelect:
            voice_ = value & 31;
            break;
        case kRegisterSelect:
            register_ = value;
            data_ = 0;
            break;
        case kDataLow:
            data_ = static_cast<uint16_t>((data_ & 0xFF00) | value);
            break;
        case kDataHigh:
            data_ = static_cast<uint16_t>((data_ & 0x00FF) | (value << 8));
            commit();
            break;
        case kDramData:
            chip_.dram_write(value);
            break;
        default:
            break;
    }
}

void GusCard::out16(uint16_t port, uint16_t value) {
    if (static_cast<uint16_t>(port - base_) == kDataLow) {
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
        case kVoiceSelect:
            return voice_;
        case kRegisterSelect:
            return register_;
        case kDataLow:
            return static_cast<uint8_t>(read_selected());
        case kDataHigh:
            return static_cast<uint8_t>(read_selected() >> 8);
        case kDramData:
            return chip_.dram_read();
        default:
            return 0xFF;
    }
}

uint16_t GusCard::in16(uint16_t port) {
    if (static_cast<uint16_t>(port - base_) == kDataLow) return read_selected();
    const uint8_t lo = in8(port);
    return static_cast<uint16_t>(lo | (in8(static_cast<uint16_t>(port + 1)) << 8));
}

}  // namespace kvt
