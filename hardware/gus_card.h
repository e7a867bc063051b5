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

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gus/registers.h"
#include "hardware/gf1_chip.h"

namespace kvt {

class GusCard {
  public:
    explicit GusCard(uint16_t basePort = 0x220) : base_(basePort) {}

    // A port as an offset from the base, in 32 bits: a port below the base gives a large
    // offset, which no range holds. The machine works the offset out once and decodes by it.
    uint32_t offset(uint16_t port) const { return static_cast<uint32_t>(port) - base_; }
    // True for the board's two port ranges, base + 0x000..0x00F and base + 0x100..0x10F:
    // no bit set but the low four and 0x100.
    static bool handles_offset(uint32_t off) { return (off & ~0x10Fu) == 0; }
    bool handles(uint16_t port) const { return handles_offset(offset(port)); }

    void out8(uint16_t port, uint8_t value) { out8_at(offset(port), value); }
    void out16(uint16_t port, uint16_t value) { out16_at(offset(port), value); }
    uint8_t in8(uint16_t port) { return in8_at(offset(port)); }
    uint16_t in16(uint16_t port) { return in16_at(offset(port)); }

    // The accesses by offset. Inline: the machine makes millions of these for a song's
    // upload and its playing; an upload's bytes are tested for first.
    void out8_at(uint32_t off, uint8_t value) {
        if (off == gf1::kDramPort) return dram_out8(value);
        out8_at_other_than_dram(off, value);
    }
    // The same for an offset known not to be the DRAM port's.
    void out8_at_other_than_dram(uint32_t off, uint8_t value) {
        switch (off) {
            case gf1::kMixControlPort:
                chip_.set_mix_control(value);
                break;
            case gf1::kVoiceSelectPort:
                select_voice(value);
                break;
            case gf1::kRegisterSelectPort:
                select_register(value);
                break;
            case gf1::kDataLowPort:
                set_data_byte<0>(value);
                break;
            case gf1::kDataHighPort:
                data_high_out8(value);
                break;
            default:
                break;
        }
    }
    void out16_at(uint32_t off, uint16_t value) {
        if (off != gf1::kDataLowPort) return out16_as_bytes(off, value);
        data_low_out16(value);
    }
    // An upload's two accesses, for a machine that decodes them first: a byte to the DRAM
    // port, and a 16-bit word to the data-low port (the address of the next byte).
    void dram_out8(uint8_t value) { chip_.dram_write(value); }
    void data_low_out16(uint16_t value) {
        selected_.data = value;
        commit();
    }
    // A driver selects a register before nearly every data access: the register, what a
    // data write does to it and the cleared data word are one store.
    void select_register(uint8_t value) { selected_ = kSelections[value]; }
    void select_voice(uint8_t value) { voice_ = value & 31; }
    // The data word's high byte, which performs the write.
    // An 8-bit register, the common case, takes the byte as it comes, and so does the DRAM
    // address's high part, which an upload writes before every chunk: the data word, just
    // stored a byte at a time, is read back whole only for a 16-bit register.
    void data_high_out8(uint8_t value) {
        set_data_byte<1>(value);
        if (selected_.write == Gf1Chip::DataWrite::Narrow)
            return chip_.write8(voice_, selected_.reg, value);
        if (selected_.write == Gf1Chip::DataWrite::DramAddressHigh)
            return chip_.set_dram_address_high(value);
        commit();
    }
    // The byte reads a driver makes while a song plays are nearly all of two kinds: the
    // data port's high byte, mostly a poll of a voice's control registers, and the DRAM port
    // read as a delay. Both are tested for first, and the poll answered inline.
    uint8_t in8_at(uint32_t off) {
        if (off == gf1::kDataHighPort) return data_high_in8();
        if (off == gf1::kDramPort) return chip_.dram_read();
        return in8_at_other(off);
    }
    uint16_t in16_at(uint32_t off) {
        if (off == gf1::kDataLowPort) return read_selected();
        return in16_as_bytes(off);
    }

    Gf1Chip& chip() { return chip_; }
    const Gf1Chip& chip() const { return chip_; }

    // A read of the data port's high byte. A control register is 8 bits wide: the high byte
    // of the data word is the register.
    uint8_t data_high_in8() {
        const uint8_t reg = selected_.reg;
        if (reg == (gf1::kVolumeControl | gf1::kReadOffset))
            return chip_.control_register<true>(voice_);
        if (reg == (gf1::kVoiceControl | gf1::kReadOffset))
            return chip_.control_register<false>(voice_);
        return read_selected_high();
    }

  private:
    // Out of line, so that the two common reads need no registers saved.
    [[gnu::noinline]] uint8_t in8_at_other(uint32_t off) {
        switch (off) {
            case gf1::kVoiceSelectPort:
                return voice_;
            case gf1::kRegisterSelectPort:
                return selected_.reg;
            case gf1::kDataLowPort:
                return static_cast<uint8_t>(read_selected());
            default:
                return 0xFF;
        }
    }
    // A byte port writes its half of the data word as a byte store, with no merge.
    template <size_t kHalf>
    void set_data_byte(uint8_t value) {
        static_assert(std::endian::native == std::endian::little);
        std::memcpy(reinterpret_cast<uint8_t*>(&selected_.data) + kHalf, &value, 1);
    }
    void commit() {
        const uint16_t data = selected_.data;
        if (selected_.write == Gf1Chip::DataWrite::DramAddressLow) {
            chip_.set_dram_address_low(data);
        } else if (selected_.write == Gf1Chip::DataWrite::DramAddressHigh) {
            chip_.set_dram_address_high(static_cast<uint8_t>(data >> 8));
        } else if (selected_.write == Gf1Chip::DataWrite::Wide) {
            chip_.write16_voice(voice_, selected_.reg, data);
        } else {
            // An 8-bit register travels in the high byte of the data word.
            chip_.write8(voice_, selected_.reg, static_cast<uint8_t>(data >> 8));
        }
    }
    // The selected register as the data word, and its high byte. Out of line, so that the
    // reads that take them from the port functions need no registers saved.
    [[gnu::noinline]] uint16_t read_selected();
    [[gnu::noinline]] uint8_t read_selected_high();
    // A 16-bit read elsewhere than the data port reads the port and the next one.
    [[gnu::noinline]] uint16_t in16_as_bytes(uint32_t off);
    // A 16-bit write elsewhere than the data port reaches the port and the next one, as on
    // the ISA bus. Out of line, so that the data port's write needs no registers saved.
    void out16_as_bytes(uint32_t off, uint16_t value);

    uint16_t base_;
    Gf1Chip chip_;
    // The selected register; what a data write does to it, taken at the select, since the
    // data writes that follow (a whole upload's DRAM addresses) need it each time; and the
    // data word being assembled or last transferred.
    struct alignas(4) Selection {
        uint8_t reg;
        Gf1Chip::DataWrite write;
        uint16_t data;
    };
    static const std::array<Selection, 256> kSelections;

    uint8_t voice_ = 0;  // below 32: the chip's poll takes it as it comes
    Selection selected_ = kSelections[0];
};

inline constexpr std::array<GusCard::Selection, 256> GusCard::kSelections = [] {
    std::array<Selection, 256> selections{};
    for (uint32_t reg = 0; reg < 256; ++reg)
        selections[reg] = {static_cast<uint8_t>(reg),
                           Gf1Chip::data_write(static_cast<uint8_t>(reg)), 0};
    return selections;
}();

}  // namespace kvt

#endif
