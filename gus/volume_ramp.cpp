// volume_ramp.cpp - volume changes of the selected voice: direct writes and hardware ramps.
#include "gus/volume_ramp.h"

#include "gus/gus.h"
#include "player/work_area.h"

namespace kvt {
namespace {
gf1::Port port() {
    return gf1::Port{static_cast<uint16_t>(state().gusPort)};
}
}  // namespace

void gus_ramp_volume(uint16_t target) {
    gf1::ramp_volume(port(), target);
}

void gus_ramp_to_silence() {
    gf1::ramp_to_silence(port());
}

}  // namespace kvt
