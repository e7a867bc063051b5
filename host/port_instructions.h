/* port_instructions.h - the four port services as the processor's own in and out
 * instructions, for code compiled for the 32-bit DOS target (host.h includes it there).
 *
 * The tick makes some seventeen port accesses per channel; as calls each would cost a call,
 * a return, the arguments' stores and the registers a call may clobber, several times the
 * instruction itself. Inline, the port goes in DX and the value in AL or AX and nothing else
 * is touched, so the compiler keeps everything else in registers across an access.
 *
 * A build that counts the instructions of the i386 code on a hosted machine, where in and
 * out would fault, defines KVT_HOST_PORTS_COUNTED: each instruction is then a call to a
 * stand-in (host_port_out8 and its siblings) that takes the same registers, keeps every
 * other one and counts as the one instruction it replaces. Callable from C.
 */
#ifndef KVT_HOST_PORT_INSTRUCTIONS_H
#define KVT_HOST_PORT_INSTRUCTIONS_H

#include <stdint.h>

#if defined(KVT_HOST_PORTS_COUNTED)
#define KVT_HOST_PORT_INSTRUCTION(instruction, standin) "call " #standin
#else
#define KVT_HOST_PORT_INSTRUCTION(instruction, standin) instruction
#endif

static inline void host_out8(uint16_t port, uint8_t value) {
    __asm__ volatile(KVT_HOST_PORT_INSTRUCTION("outb %0, %1", host_port_out8)
                     :
                     : "a"(value), "d"(port));
}

static inline void host_out16(uint16_t port, uint16_t value) {
    __asm__ volatile(KVT_HOST_PORT_INSTRUCTION("outw %0, %1", host_port_out16)
                     :
                     : "a"(value), "d"(port));
}

static inline uint8_t host_in8(uint16_t port) {
    uint8_t value;
    __asm__ volatile(KVT_HOST_PORT_INSTRUCTION("inb %1, %0", host_port_in8)
                     : "=a"(value)
                     : "d"(port));
    return value;
}

static inline uint16_t host_in16(uint16_t port) {
    uint16_t value;
    __asm__ volatile(KVT_HOST_PORT_INSTRUCTION("inw %1, %0", host_port_in16)
                     : "=a"(value)
                     : "d"(port));
    return value;
}

#endif
