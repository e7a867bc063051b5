/* host.h - the services the player, the card driver and the demo take from the machine.
 *
 * This is the only door from player/, gus/ and demo/ to the platform. On DOS it is served by
 * our extender stub (dos/); on a hosted build by host/hosted, which forwards every call
 * to the machine that is attached (the recording test machine or the virtual PC).
 *
 * The shapes follow what a 32-bit DOS extender offers: an IRQ handler is a far pointer
 * (32-bit offset, 16-bit selector), the key wait is a real-mode interrupt call with general
 * registers, texts end in '$', and the environment is a block of NUL-terminated NAME=value
 * strings ended by an empty string. Callable from C.
 */
#ifndef KVT_HOST_HOST_H
#define KVT_HOST_HOST_H

#include <stdint.h>

#if defined(KVT_HOST_INLINE_PORTS)
#include "host/port_instructions.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A protected-mode code address: offset, then selector, as the extender hands it out. */
typedef struct HostFarPointer {
    uint32_t offset;
    uint16_t selector;
} HostFarPointer;

/* General registers for a real-mode interrupt call, in and out. */
typedef struct HostRealModeRegs {
    uint32_t eax, ebx, ecx, edx, esi, edi;
    uint32_t flags; /* out: the flags the service returned with (carry in bit 0) */
} HostRealModeRegs;

/* Port input and output. Code built for the DOS target with KVT_HOST_INLINE_PORTS has them
 * as the in and out instructions themselves (port_instructions.h); every other build calls
 * them. */
#if !defined(KVT_HOST_INLINE_PORTS)
void host_out8(uint16_t port, uint8_t value);
void host_out16(uint16_t port, uint16_t value);
uint8_t host_in8(uint16_t port);
uint16_t host_in16(uint16_t port);
#endif

/* The interrupt flag. host_save_interrupts gives the current flags word without changing it;
 * host_restore_interrupts puts its interrupt flag back. */
uint32_t host_save_interrupts(void);
void host_disable_interrupts(void);
void host_enable_interrupts(void);
void host_restore_interrupts(uint32_t saved);

/* Protected-mode IRQ handlers, addressed by IRQ number (0 = the PIT timer). */
HostFarPointer host_get_irq_handler(uint8_t irq);
void host_set_irq_handler(uint8_t irq, HostFarPointer handler);
/* Calls a handler as an interrupt would: flags pushed, far call, the handler returns with an
 * interrupt return. Used to chain to the previous timer handler. */
void host_call_irq_handler(HostFarPointer handler);
/* The far pointer of the player's timer interrupt entry (the program's code selector and the
 * entry's offset), and the program's data selector. */
HostFarPointer host_timer_entry(void);
uint16_t host_data_selector(void);
/* Runs body on the stack whose top is stack_top and comes back to the caller's stack; the
 * interrupted stack (pointer, selector) is stored in *saved meanwhile. The player runs each
 * tick through it and nothing else, so a host sees every tick here. */
void host_run_on_stack(void* stack_top, HostFarPointer* saved, void (*body)(void));

/* Console: writes the text up to (not including) the first '$'. */
void host_print(const char* text);
/* Real-mode interrupt call (the extender's INT 32h): used for the BIOS key wait, INT 16h
 * function 0. */
void host_real_mode_interrupt(uint8_t vector, HostRealModeRegs* regs);
/* A function to run on every way out of the program: its exit, and on DOS also a processor
 * exception, with interrupts disabled. It runs once; 0 removes it. A program that plays sets
 * one that stops the player, so that no way out leaves the card sounding. */
void host_set_exit_hook(void (*hook)(void));
/* Ends the program with the given return code; does not return. */
#if defined(__cplusplus)
[[noreturn]]
#else
_Noreturn
#endif
void host_exit(uint8_t code);
/* The DOS environment: NUL-terminated NAME=value strings, ended by an empty string. */
const char* host_environment(void);

#ifdef __cplusplus
}
#endif

#endif
