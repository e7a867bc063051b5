// timer_entry.cpp - the far pointer of the player's timer interrupt entry on DOS
// (timer_entry.asm), and the layout fact that entry relies on.
#include <stddef.h>
#include <stdint.h>

#include "host/host.h"
#include "player/work_area.h"

// timer_entry.asm reads the data selector at this offset through the code segment.
static_assert(offsetof(kvt::PlayerState, dataSelector) == 80,
              "update STATE_DATA_SELECTOR in dos/host/timer_entry.asm");

extern "C" {

void kvt_timer_entry(void);

HostFarPointer host_timer_entry(void) {
    uint16_t code_selector;
    __asm__("movw %%cs, %0" : "=r"(code_selector));
    return HostFarPointer{reinterpret_cast<uint32_t>(&kvt_timer_entry), code_selector};
}

}  // extern "C"
