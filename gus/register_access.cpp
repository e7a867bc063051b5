// register_access.cpp - the GF1's register protocol: select a register, then move the data.
#include "gus/gus.h"
#include "gus/registers.h"
#include "host/host.h"
#include "player/work_area.h"

namespace kvt {
namespace {
uint16_t port(uint16_t offset) {
    return static_cast<uint16_t>(state().gusPort + offset);
}
}  // namespace

void gus_out(uint16_t offset, uint8_t value) {
    host_out8(port(offset), value);
}

void gus_select_voice(uint8_t voice) {
    gus_out(gf1::kVoiceSelect, voice);
}

void gus_write8(uint8_t reg, uint8_t value) {
    gus_out(gf1::kRegisterSelect, reg);
    gus_out(gf1::kData8, value);
}

void gus_write8_twice(uint8_t reg, uint8_t value) {
    gus_write8(reg, value);
    gus_delay();
    gus_out(gf1::kData8, value);
}

void gus_write16(uint8_t reg, uint16_t value) {
    gus_out(gf1::kRegisterSelect, reg);
    host_out16(port(gf1::kData16), value);
}

uint8_t gus_read8(uint8_t reg) {
    gus_out(gf1::kRegisterSelect, reg);
    return host_in8(port(gf1::kData8));
}

uint16_t gus_read16(uint8_t reg) {
    gus_out(gf1::kRegisterSelect, reg);
    return host_in16(port(gf1::kData16));
}

void gus_delay() {
    for (int i = 0; i < 7; ++i) (void)host_in8(port(gf1::kDram));
}

void gus_set_address(uint8_t highReg, uint32_t address) {
    gus_write16(highReg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
    gus_write16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>(address << 9));
}

}  // namespace kvt
