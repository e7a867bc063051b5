// upload.cpp - moving the sample data into card memory through the DRAM port.
#include "gus/gus.h"
#include "gus/registers.h"
#include "host/host.h"

namespace kvt {

void gus_upload(gf1::Port card, const uint8_t* source, uint32_t length) {
    if (card.base == 0) return;
    const uint32_t chunks = length / 16;
    const uint16_t data16 = card.at(gf1::kDataLowPort);
    uint32_t address = 0;
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
        // Interrupts are held off per chunk only, so the timer can be served in between,
        // and the register select is not changed under the chunk by an interrupt.
        uint32_t flags = host_save_interrupts();
        host_disable_interrupts();
        card.out(gf1::kRegisterSelectPort, gf1::kDramAddressHigh);
        card.out(gf1::kDataHighPort, static_cast<uint8_t>(address >> 16));
        card.out(gf1::kRegisterSelectPort, gf1::kDramAddressLow);
        // A chunk starts at a multiple of 16, so bits 16..23 stay the same within it.
        for (int i = 0; i < 16; ++i) {
            host_out16(data16, static_cast<uint16_t>(address));
            card.out(gf1::kDramPort, *source++);
            ++address;
        }
        host_restore_interrupts(flags);
    }
}

}  // namespace kvt
