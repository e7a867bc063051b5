// work_area.cpp - the player's one static variable: the address of the caller's work area,
// stored by player_init.
#include "player/work_area.h"

extern "C" {
kvt::PlayerWorkArea* player_work_area = nullptr;
}
