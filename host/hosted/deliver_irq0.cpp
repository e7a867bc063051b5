// deliver_irq0.cpp - how a hosted machine runs the player's timer entry.
//
// Kept apart from host_hosted.cpp: only machines that deliver interrupts pull this file in,
// and with it the player's timer_interrupt.
#include "host/hosted/machine.h"
#include "player/player.h"

namespace kvt {

bool deliver_irq0_to(HostFarPointer handler) {
    if (!same_handler(handler, kHostedTimerEntry)) return false;
    timer_interrupt();
    return true;
}

}  // namespace kvt
