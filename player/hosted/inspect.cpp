// inspect.cpp - the inspection interface, read from the work area.
#include "player/inspect.h"

#include "player/work_area.h"

namespace kvt::inspect {

Position position() {
    const PlayerState& s = state();
    const ModuleHeaderCopy& h = song();
    return Position{s.orderPosition, s.currentRow, s.rowTick != 0, h.orderCount, h.channelCount};
}

Channel channel(uint32_t c) {
    const ChannelState& ch = work_area().channels[c];
    return Channel{ch.gusFrequency, ch.gusVolume, ch.gusPan,
                   ch.startOffset,  ch.stopVoice, ch.loopCount};
}

uint32_t timer_period() {
    return state().timerPeriod;
}

}  // namespace kvt::inspect
