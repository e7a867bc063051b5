// gf1_port.h - the GF1 register protocol: the one way the driver reaches the card.
//
// Every register access of the driver goes through a Port, which holds the card's base port
// by value. The callers keep it in a local for a whole operation: the per-tick voice update
// makes some seventeen register accesses per channel, and re-reading the base from memory
// for each (the port calls could change memory, as far as the compiler knows) would cost
// more than the accesses themselves.
#ifndef KVT_GUS_GF1_PORT_H
#define KVT_GUS_GF1_PORT_H

#include <stdint.h>

#include "gus/registers.h"
#include "host/host.h"

namespace kvt::gf1 {

// The card's base port; every access goes to base + one of the offsets of registers.h.
struct Port {
    uint16_t base;

    uint16_t at(uint16_t offset) const { return static_cast<uint16_t>(base + offset); }

    void out(uint16_t offset, uint8_t value) const { host_out8(at(offset), value); }
    void select_voice(uint8_t voice) const { out(kVoiceSelectPort, voice); }
    void write8(uint8_t reg, uint8_t value) const {
        out(kRegisterSelectPort, reg);
        out(kDataHighPort, value);
    }
    // Seven reads of the DRAM port, results discarded: the GF1's settling time.
    void delay() const {
        const uint16_t dram = at(kDramPort);
        for (int i = 0; i < 7; ++i) (void)host_in8(dram);
    }
    // The GF1 may miss a voice-control or volume-control write while it updates that voice,
    // so the value goes out again after the settling time.
    void write8_twice(uint8_t reg, uint8_t value) const {
        write8(reg, value);
        delay();
        out(kDataHighPort, value);
    }
    void write16(uint8_t reg, uint16_t value) const { write16_at(at(kDataLowPort), reg, value); }
    // The same two through the 16-bit data port as at(kDataLowPort) gave it: a loop that
    // makes these accesses for every voice computes the port once.
    void write16_at(uint16_t dataLow, uint8_t reg, uint16_t value) const {
        out(kRegisterSelectPort, reg);
        host_out16(dataLow, value);
    }
    uint16_t read16_at(uint16_t dataLow, uint8_t reg) const {
        out(kRegisterSelectPort, reg);
        return host_in16(dataLow);
    }
    uint8_t read8(uint8_t reg) const {
        out(kRegisterSelectPort, reg);
        return host_in8(at(kDataHighPort));
    }
    uint16_t read16(uint8_t reg) const { return read16_at(at(kDataLowPort), reg); }
    // Bits 7..19 of a card byte address to highReg (its bits 0..12), bits 0..6 to
    // highReg + 1 (its bits 9..15, the fraction bits 0).
    void set_address(uint8_t highReg, uint32_t address) const {
        write16(highReg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
        write16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>(address << 9));
    }
};

}  // namespace kvt::gf1

#endif
