// card_port.h - the card the player drives, as the driver takes it.
#ifndef KVT_PLAYER_CARD_PORT_H
#define KVT_PLAYER_CARD_PORT_H

#include "gus/gf1_port.h"
#include "player/work_area.h"

namespace kvt {

// The card at the work area's base port. Ports are 16 bits wide on the PC, so the base is
// taken as its low 16 bits; a base of 0 is no card, and the driver then touches nothing.
inline gf1::Port card_port() {
    return gf1::Port{static_cast<uint16_t>(state().gusPort)};
}

}  // namespace kvt

#endif
