// upload.cpp - moving the sample data into card memory through the DRAM port.
#include "gus/gus.h"
#include "gus/registers.h"
#include "host/host.h"
#include "player/work_area.h"

namespace kvt {

void gus_upload(const uint8_t* source, uint32_t length) {
    if (state().gusPort == 0) return;
    const uint32_t chunks = length / 16;
    const uint16_t data16 = static_cast<uint16_t>(state().gusPort + gf1::kData16);
    uint32_t address = 0;
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
        // Interrupts are held off per chunk only, so the timer can be served in between,
        // and the register select is not changed under the chunk by an interrupt.
        uint32_t flags = host_save_interrupts();
        host_disable_interrupts();
        gus_out(gf1::kRegisterSelect, gf1::kDramHigh);
        gus_out(gf1::kData8, static_cast<uint8_t>(address >> 16));
        gus_out(gf1::kRegisterSelect, gf1::kDramLow);
        // A chunk starts at a multiple of 16, so bits 16..23 stay the same within it.
        for (int i = 0; i < 16; ++i) {
            host_out16(data16, static_cast<uint16_t>(address));
            gus_out(gf1::kDram, *source++);
            ++address;
        }
        host_restore_interrupts(flags);
    }
}

}  // namespace kvt
