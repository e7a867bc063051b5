// host_dos.cpp - the host services on DOS, served by our extender stub (extender.asm):
// port instructions, the interrupt flag, INT 21h for print and exit, INT 61h for the IRQ
// handlers and the environment's offset from the image header. The services that need
// exact stack control are in host_dos.asm, the timer entry in timer_entry.cpp/.asm.
#include <stddef.h>
#include <stdint.h>

#include "host/host.h"

extern "C" {

// The environment's offset, which the extender writes into the image header (start.asm).
extern uint32_t kvt_dos_environment;
// Called by the start-up code's exit entry on every way out of the program.
extern void (*kvt_exit_hook)(void);

void host_out8(uint16_t port, uint8_t value) {
    __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

void host_out16(uint16_t port, uint16_t value) {
    __asm__ volatile("outw %0, %1" : : "a"(value), "Nd"(port));
}

uint8_t host_in8(uint16_t port) {
    uint8_t value;
    __asm__ volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

uint16_t host_in16(uint16_t port) {
    uint16_t value;
    __asm__ volatile("inw %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

uint32_t host_save_interrupts(void) {
    uint32_t flags;
    __asm__ volatile("pushfl; popl %0" : "=r"(flags) : : "memory");
    return flags;
}

void host_disable_interrupts(void) {
    __asm__ volatile("cli" : : : "memory");
}

void host_enable_interrupts(void) {
    __asm__ volatile("sti" : : : "memory");
}

void host_restore_interrupts(uint32_t saved) {
    if (saved & 0x200u) {
        host_enable_interrupts();
    } else {
        host_disable_interrupts();
    }
}

// INT 61h, AH = 4Ah: the handler of IRQ BL comes back in CX:EDX.
HostFarPointer host_get_irq_handler(uint8_t irq) {
    uint32_t offset;
    uint32_t selector;
    __asm__ volatile("int $0x61"
                     : "=d"(offset), "=c"(selector)
                     : "a"(0x4A00u), "b"(static_cast<uint32_t>(irq))
                     : "cc", "memory");
    return HostFarPointer{offset, static_cast<uint16_t>(selector)};
}

// INT 61h, AH = 4Bh: CX:EDX becomes the handler of IRQ BL.
void host_set_irq_handler(uint8_t irq, HostFarPointer handler) {
    __asm__ volatile("int $0x61"
                     :
                     : "a"(0x4B00u), "b"(static_cast<uint32_t>(irq)),
                       "c"(static_cast<uint32_t>(handler.selector)), "d"(handler.offset)
                     : "cc", "memory");
}

uint16_t host_data_selector(void) {
    uint16_t data_selector;
    __asm__("movw %%ds, %0" : "=r"(data_selector));
    return data_selector;
}

void host_print(const char* text) {
    __asm__ volatile("int $0x21" : : "a"(0x0900u), "d"(text) : "cc", "memory");
}

void host_set_exit_hook(void (*hook)(void)) {
    kvt_exit_hook = hook;
}

void host_exit(uint8_t code) {
    __asm__ volatile("int $0x21" : : "a"(0x4C00u | code) : "memory");
    __builtin_unreachable();
}

// The extender stores the environment's linear address minus the image base, modulo 2^32;
// with one base and 4 GiB limits that is a plain pointer.
const char* host_environment(void) {
    return reinterpret_cast<const char*>(kvt_dos_environment);
}

}  // extern "C"
