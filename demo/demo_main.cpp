// demo_main.cpp - the demonstration program: title, the tune until a key, a closing word.
//
// Freestanding like the player: it reaches the machine only through host/host.h, so it
// builds unchanged for DOS. It checks nothing: the embedded image always carries the magic,
// and without a card the player runs silently while the program behaves the same.
#include "demo/demo_main.h"

#include <stdint.h>

#include "demo/embedded_tune.h"
#include "host/host.h"
#include "player/player.h"

namespace {

// The player's work area: zero-initialised data, aligned for the addresses it holds.
alignas(8) uint8_t player_work_memory[PLAYER_WORK_AREA_SIZE];

// The print service stops at '$'. The title ends in LF, CR, CR, which with the waiting
// text's CR, LF leaves one empty line between the two.
constexpr char kTitle[] =
    "KVTDEMO - the KVT player for the Gravis UltraSound - made by Ardent Team\n\r\r$";
constexpr char kWaiting[] = "\r\nplaying... press a key to continue...$";
constexpr char kClosing[] =
    "\r\nthanks for listening to the COPPER LANTERN tune by VEX / Ardent Team\r\n$";

constexpr uint32_t kOptionsFromEnvironment = 0;  // the card's port from ULTRASND
constexpr uint32_t kFullTimerPeriod = 65536;
constexpr uint8_t kBiosKeyboard = 0x16;  // function AH = 0: wait for a key

// Every way out that comes before the program's own stop (a processor exception on DOS)
// stops the tune, so the card does not keep sounding at the DOS prompt.
void stop_the_tune() {
    player_stop();
}

}  // namespace

extern "C" void demo_main(void) {
    host_print(kTitle);
    player_init(kOptionsFromEnvironment, player_work_memory, kFullTimerPeriod,
                copper_lantern_image);
    player_play(0);
    host_set_exit_hook(stop_the_tune);
    host_print(kWaiting);

    // Set field by field: a whole-struct initialiser may become a memset call, which a
    // freestanding build has no library for.
    HostRealModeRegs regs;
    regs.eax = 0;
    regs.ebx = 0;
    regs.ecx = 0;
    regs.edx = 0;
    regs.esi = 0;
    regs.edi = 0;
    regs.flags = 0;
    host_real_mode_interrupt(kBiosKeyboard, &regs);

    host_print(kClosing);
    player_stop();
    host_set_exit_hook(nullptr);
    host_exit(0);
}
