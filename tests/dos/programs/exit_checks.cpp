// exit_checks.cpp - EXITCHK.EXE: plays the demo tune with an exit hook that stops the player,
// as a program built with the kit would, and leaves by the way the EXIT environment variable
// names. PROBE.COM, run afterwards in the same DOSBox session, reports what was left behind.
//   EXIT=normal      returns from main while the tune plays: only the exit hook stops it
//   EXIT=program     an invalid opcode in the main program
//   EXIT=irq_before  an invalid opcode inside the timer interrupt, before its end of interrupt
//   EXIT=irq_after   an invalid opcode inside the timer interrupt, after the player's handler
//                    has ended it
//   EXIT=hook_fault  returns from main with an exit hook that stops the player and then
//                    faults: the exit goes on without running the hook again
//   EXIT=break       calls Ctrl+Break (INT 1Bh), Ctrl+C (INT 23h) and the critical error
//                    handler (INT 24h) in real mode, as the BIOS and DOS would, prints what
//                    came back and ends normally
#include <stdint.h>

#include "demo/embedded_tune.h"
#include "host/host.h"
#include "player/player.h"
#include "tests/dos/programs/check_helpers.h"

extern "C" {
void fault_irq0_before_eoi(void);
void fault_irq0_after_eoi(void);
extern HostFarPointer fault_irq0_next;
extern uint16_t fault_irq0_selector;
extern uint32_t kvt_dos_linear_base;
}

namespace {

alignas(8) uint8_t work_area[PLAYER_WORK_AREA_SIZE];

// The BIOS clock's tick count at 0040:006Ch, reached through the image's linear address.
uint32_t bios_ticks() {
    const uint32_t offset = 0x46Cu - kvt_dos_linear_base;
    return *reinterpret_cast<volatile uint32_t*>(offset);
}

void wait_ticks(uint32_t ticks) {
    const uint32_t start = bios_ticks();
    while (bios_ticks() - start < ticks) {
    }
}

void install_in_front(void (*handler)(void)) {
    fault_irq0_selector = host_data_selector();
    fault_irq0_next = host_get_irq_handler(0);
    host_set_irq_handler(0, kvt::check::own_handler(handler));
}

void stop_playing() {
    player_stop();
}

void stop_playing_then_fault() {
    player_stop();
    __asm__ volatile("ud2");
}

}  // namespace

extern "C" int exit_checks_main() {
    const char* way = kvt::check::variable("EXIT=");
    player_init(0, work_area, 65536, copper_lantern_image);
    player_play(0);
    host_set_exit_hook(stop_playing);
    wait_ticks(9);  // half a second of the tune
    if (kvt::check::same(way, "program")) {
        __asm__ volatile("ud2");
    } else if (kvt::check::same(way, "irq_before")) {
        install_in_front(fault_irq0_before_eoi);
    } else if (kvt::check::same(way, "irq_after")) {
        install_in_front(fault_irq0_after_eoi);
    } else if (kvt::check::same(way, "hook_fault")) {
        host_set_exit_hook(stop_playing_then_fault);
    } else if (kvt::check::same(way, "break")) {
        kvt::check::real_mode(0x1B, 0);
        kvt::check::real_mode(0x23, 0);
        // AH bit 7 clear: a disk error; AL = drive A:. The answer comes back in AL.
        const uint32_t answer = kvt::check::real_mode(0x24, 0x1A00).eax & 0xFF;
        host_print(answer == 3 ? "break ignored, critical error failed\r\n$"
                               : "break ignored, critical error not failed\r\n$");
        player_stop();
        host_set_exit_hook(nullptr);
        return 0;
    }
    // The faults in the interrupt strike at its next tick; a normal exit goes on from here.
    wait_ticks(9);
    return 0;
}
