// upload.cpp - moving the sample data into card memory through the DRAM port.
#include "gus/gus.h"
#include "gus/registers.h"
#include "host/host.h"

namespace kvt {
namespace {

constexpr uint32_t kChunkBytes = 16;

// One chunk: the low 16 address bits, then the byte, for each of its 16 bytes. `low` is a
// multiple of 16, so `low + i` is the byte's address and never carries out of the chunk;
// unrolled, each access is just the port, the value and the instruction.
inline void write_chunk(uint16_t addressPort, uint16_t dramPort, uint32_t low,
                        const uint8_t* bytes) {
#pragma GCC unroll 16
    for (uint32_t i = 0; i < kChunkBytes; ++i) {
        host_out16(addressPort, static_cast<uint16_t>(low + i));
        host_out8(dramPort, bytes[i]);
    }
}

}  // namespace

void gus_upload(gf1::Port card, const uint8_t* source, uint32_t length) {
    if (card.base == 0) return;
    // The ports are fixed for the whole upload; computed once, they stay in registers.
    const uint16_t selectPort = card.at(gf1::kRegisterSelectPort);
    const uint16_t highPort = card.at(gf1::kDataHighPort);
    const uint16_t addressPort = card.at(gf1::kDataLowPort);
    const uint16_t dramPort = card.at(gf1::kDramPort);
    const uint32_t end = length & ~(kChunkBytes - 1);
    for (uint32_t address = 0; address != end; address += kChunkBytes) {
        // Interrupts are held off per chunk only, so the timer can be served in between,
        // and the register select is not changed under the chunk by an interrupt.
        const uint32_t flags = host_save_interrupts();
        host_disable_interrupts();
        host_out8(selectPort, gf1::kDramAddressHigh);
        // A chunk starts at a multiple of 16, so bits 16..23 stay the same within it.
        host_out8(highPort, static_cast<uint8_t>(address >> 16));
        host_out8(selectPort, gf1::kDramAddressLow);
        write_chunk(addressPort, dramPort, address & 0xFFFF, source + address);
        host_restore_interrupts(flags);
    }
}

}  // namespace kvt
