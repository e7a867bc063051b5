// check_helpers.h - what the DOS check programs share: the environment variable that chooses
// a check, a real-mode interrupt call with AX, and the far pointer of an own IRQ handler.
#ifndef KVT_TESTS_DOS_PROGRAMS_CHECK_HELPERS_H
#define KVT_TESTS_DOS_PROGRAMS_CHECK_HELPERS_H

#include <stdint.h>

#include "host/host.h"

namespace kvt::check {

inline bool starts_with(const char* text, const char* prefix) {
    while (*prefix != '\0') {
        if (*text++ != *prefix++) return false;
    }
    return true;
}

// The value of NAME in the environment, given as "NAME=", or "" when it is absent.
inline const char* variable(const char* name_is) {
    for (const char* s = host_environment(); *s != '\0';) {
        if (starts_with(s, name_is)) {
            while (*s != '=') ++s;
            return s + 1;
        }
        while (*s++ != '\0') {
        }
    }
    return "";
}

inline bool same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

inline HostRealModeRegs real_mode(uint8_t vector, uint32_t eax) {
    HostRealModeRegs regs{};
    regs.eax = eax;
    host_real_mode_interrupt(vector, &regs);
    return regs;
}

// An IRQ handler of this program's code, as a far pointer for host_set_irq_handler.
inline HostFarPointer own_handler(void (*entry)(void)) {
    HostFarPointer handler;
    __asm__("movw %%cs, %0" : "=r"(handler.selector));
    handler.offset = reinterpret_cast<uint32_t>(entry);
    return handler;
}

}  // namespace kvt::check

#endif
