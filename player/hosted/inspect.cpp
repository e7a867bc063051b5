// inspect.cpp - the inspection interface, read from the work area.
#include "player/inspect.h"

#include "player/work_area.h"

namespace kvt::inspect {

namespace {
// The tick length is the timer's counts per tick, 2,983,615 / tempo.
constexpr uint32_t kTempoCounts = 2983615;
}  // namespace

Position position() {
    const PlayerState& s = state();
    const ModuleHeaderCopy& h = song();
    const uint32_t tempo = s.tickLength != 0 ? kTempoCounts / s.tickLength : 0;
    return Position{s.orderPosition, s.currentRow, s.rowTick != 0, h.orderCount,
                    h.channelCount,  s.speed,      tempo};
}

Channel channel(uint32_t c) {
    const ChannelState& ch = work_area().channels[c];
    return Channel{ch.gusFrequency, ch.gusVolume, ch.gusPan,
                   ch.startOffset,  ch.stopVoice, ch.loopCount};
}

uint32_t timer_period() {
    return state().timerPeriod;
}

bool tick_at_next_interrupt() {
    // The interrupt reloads the countdown with the tick length, and so computes a tick, once
    // what is left of the tick fits in one interval.
    const PlayerState& s = state();
    return s.tickRemaining <= s.maxTimerPeriod;
}

}  // namespace kvt::inspect
