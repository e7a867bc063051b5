// gus_card.h - the UltraSound board at its base port: the port protocol in front of the GF1.
//
// Ports, as offsets from the base (0x2X0): 0x000 mix control (write), 0x102 voice select,
// 0x103 register select, 0x104 data low (8 or 16 bits), 0x105 data high, 0x107 DRAM data.
// A 16-bit register takes one 16-bit write to 0x104, or a byte to 0x104 (latched) and then a
// byte to 0x105, which performs the write; an 8-bit register takes its value from 0x105.
// Selecting a register clears the latched data word. Reads: 0x105 gives an 8-bit register
// or a 16-bit register's high byte, a 16-bit read of 0x104 gives a 16-bit register, or an
// 8-bit one in the high byte. A register without a read-back answers the last data word.
//
// The card keeps no time of its own: the machine brings the chip up to date (ChipTimeline)
// before it hands an access to the card.
#ifndef KVT_HARDWARE_GUS_CARD_H
#define KVT_HARDWARE_GUS_CARD_H

#include <cstdint>

#include "gus/registers.h"
#include "hardware/gf1_chip.h"

namespace kvt {

class GusCard {
  public:
    explicit GusCard(uint16_t basePort = 0x220) : base_(basePort) {}

    // True for the board's two port ranges, base + 0x000..0x00F and base + 0x100..0x10F.
    bool handles(uint16_t port) const {
        const uint16_t off = static_cast<uint16_t>(port - base_);
        return (off & ~0x100u) <= 0x00F;
    }

    // Inline: the machine makes millions of these for a song's upload and its playing.
    void out8(uint16_t port, uint8_t value) {
        switch (static_cast<uint16_t>(port - base_)) {
            case gf1::kMixControlPort:
                chip_.set_mix_control(value);
                break;
            case gf1::kVoiceSelectPort:
                voice_ = value & 31;
                break;
            case gf1::kRegisterSelectPort:
                register_ = value;
                wide_ = Gf1Chip::is_wide(value);
                data_ = 0;
                break;
            case gf1::kDataLowPort:
                data_ = static_cast<uint16_t>((data_ & 0xFF00) | value);
                break;
            case gf1::kDataHighPort:
                data_ = static_cast<uint16_t>((data_ & 0x00FF) | (value << 8));
                commit();
                break;
            case gf1::kDramPort:
                chip_.dram_write(value);
                break;
            default:
                break;
        }
    }
    void out16(uint16_t port, uint16_t value) {
        if (static_cast<uint16_t>(port - base_) != gf1::kDataLowPort)
            return out16_as_bytes(port, value);
        data_ = value;
        commit();
    }
    uint8_t in8(uint16_t port) {
        switch (static_cast<uint16_t>(port - base_)) {
            case gf1::kVoiceSelectPort:
                return voice_;
            case gf1::kRegisterSelectPort:
                return register_;
            case gf1::kDataLowPort:
                return static_cast<uint8_t>(read_selected());
            case gf1::kDataHighPort:
                return static_cast<uint8_t>(read_selected() >> 8);
            case gf1::kDramPort:
                return chip_.dram_read();
            default:
                return 0xFF;
        }
    }
    uint16_t in16(uint16_t port) {
        if (static_cast<uint16_t>(port - base_) == gf1::kDataLowPort) return read_selected();
        const uint8_t lo = in8(port);
        return static_cast<uint16_t>(lo | (in8(static_cast<uint16_t>(port + 1)) << 8));
    }

    Gf1Chip& chip() { return chip_; }
    const Gf1Chip& chip() const { return chip_; }

  private:
    void commit() {
        if (wide_) {
            chip_.write16(voice_, register_, data_);
        } else {
            // An 8-bit register travels in the high byte of the data word.
            chip_.write8(voice_, register_, static_cast<uint8_t>(data_ >> 8));
        }
    }
    uint16_t read_selected();
    // A 16-bit write elsewhere than the data port reaches the port and the next one, as on
    // the ISA bus. Out of line, so that the data port's write needs no registers saved.
    void out16_as_bytes(uint16_t port, uint16_t value);

    uint16_t base_;
    Gf1Chip chip_;
    uint8_t voice_ = 0;
    uint8_t register_ = 0;
    // The selected register's width, taken at the select: the data writes that follow (a
    // whole upload's DRAM addresses) need it each time.
    bool wide_ = Gf1Chip::is_wide(0);
    uint16_t data_ = 0;  // the data word being assembled or last transferred
};

}  // namespace kvt

#endif
