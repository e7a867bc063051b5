// register_access.cpp - the GF1's register protocol: select a register, then move the data.
#include "gus/gf1_port.h"
#include "gus/gus.h"
#include "player/work_area.h"

namespace kvt {
namespace {
// Takes the base from the work area anew for each call, so a changed gusPort counts from the next
// access; a base of 0 is not tested for here.
gf1::Port port() {
    return gf1::Port{static_cast<uint16_t>(state().gusPort)};
}
}  // namespace

void gus_out(uint16_t offset, uint8_t value) {
    port().out(offset, value);
}

void gus_select_voice(uint8_t voice) {
    port().select_voice(voice);
}

void gus_write8(uint8_t reg, uint8_t value) {
    port().write8(reg, value);
}

void gus_write8_twice(uint8_t reg, uint8_t value) {
    port().write8_twice(reg, value);
}

void gus_write16(uint8_t reg, uint16_t value) {
    port().write16(reg, value);
}

// The number goes out unchanged, so for a voice register the caller adds kReadOffset itself.
uint8_t gus_read8(uint8_t reg) {
    return port().read8(reg);
}

uint16_t gus_read16(uint8_t reg) {
    return port().read16(reg);
}

void gus_delay() {
    port().delay();
}

// Address 0x12345, for example, puts 0x0246 in highReg and 0x8A00 in highReg + 1.
void gus_set_address(uint8_t highReg, uint32_t address) {
    port().set_address(highReg, address);
}

}  // namespace kvt
