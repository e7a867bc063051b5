// timer.cpp - the timer interrupt: tick scheduling, chaining to the previous handler, the
// tick itself, and the running clock in timer counts.
#include "player/timer.h"

#include "gus/gus.h"
#include "host/host.h"
#include "player/card_port.h"
#include "player/player.h"
#include "player/shared_access.h"
#include "player/song_setup.h"
#include "player/work_area.h"

namespace kvt {
namespace {

constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kPitControl = 0x43;
constexpr uint8_t kPitMode2LowHigh = 0x34;  // channel 0, low then high byte, mode 2, binary
constexpr uint8_t kPitLatchChannel0 = 0x00;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint32_t kFullPeriod = 65536;
constexpr uint8_t kTimerIrq = 0;

// Writing the control word restarts the counter: the new interval counts from now.
// 65,536 goes out as 0, 0.
void program_pit(uint32_t period) {
    host_out8(kPitControl, kPitMode2LowHigh);
    host_out8(kPitChannel0, static_cast<uint8_t>(period));
    host_out8(kPitChannel0, static_cast<uint8_t>(period >> 8));
}

// Runs on the interrupt stack. Interrupts are on while the tick is computed, so the timer
// keeps its pace; a boundary that falls inside the tick is dropped by inTick.
void run_tick() {
    host_enable_interrupts();
    PlayerWorkArea& area = work_area();
    gus_update_voices(card_port(), area.channels, area.header.channelCount, area.rampsNeverEnd,
                      area.voiceRequests);
    sequencer_tick();
    host_disable_interrupts();
}

}  // namespace

void timer_install() {
    PlayerState& s = state();
    s.dataSelector = host_data_selector();
    s.tickRemaining = 0;
    s.chainAccumulator = 0;
    s.inTick = 0;
    store_shared(s.timerPeriod, kFullPeriod);
    // So that the clock passes 0 at the second tick, the first at which the card gets a
    // computed tick: the first interrupt comes one full period after installation and is
    // itself a tick, one tickLength before that.
    store_shared(s.timerBase, 0xFFFF0000u - s.tickLength);
    s.oldTimerHandler = host_get_irq_handler(kTimerIrq);
    host_set_irq_handler(kTimerIrq, host_timer_entry());
    program_pit(kFullPeriod);
}

void timer_remove() {
    host_set_irq_handler(kTimerIrq, state().oldTimerHandler);
    program_pit(kFullPeriod);
}

}  // namespace kvt

using namespace kvt;

extern "C" {

void timer_interrupt(void) {
    // Entered with interrupts disabled. On DOS the host's entry has saved the registers and
    // loaded the data selector; here the work is the same in both builds.
    PlayerState& s = state();

    // The interval that has just ended is the time that has passed.
    const uint32_t elapsed = s.timerPeriod;
    store_shared(s.timerBase, s.timerBase + elapsed);
    s.chainAccumulator += elapsed;
    // Intervals are at most 65,536 counts and the sum was below that, so one subtraction
    // suffices. The previous handler runs with interrupts still disabled, as it would from
    // the hardware.
    if (s.chainAccumulator >= kFullPeriod) {
        s.chainAccumulator -= kFullPeriod;
        host_call_irq_handler(s.oldTimerHandler);
    }
    // Also after the previous handler has ended its own interrupt: a second end of
    // interrupt with nothing in service does nothing.
    host_out8(kPicCommand, kEndOfInterrupt);

    const uint32_t tickLength = s.tickLength;
    const uint32_t longest = s.maxTimerPeriod;
    if (s.tickRemaining > longest) {
        s.tickRemaining -= longest;
    } else {
        s.tickRemaining = tickLength;
    }
    const uint32_t period = s.tickRemaining < longest ? s.tickRemaining : longest;
    store_shared(s.timerPeriod, period);
    program_pit(period);

    // A tempo change inside the tick alters tickLength only: the countdown loaded above
    // keeps the old length, so the new one applies from the next boundary on.
    if (s.tickRemaining == tickLength && s.inTick == 0) {
        s.inTick = 1;
        uint8_t* stackTop = work_area().interruptStack + kInterruptStackSize;
        host_run_on_stack(stackTop, &s.savedStack, run_tick);
        s.inTick = 0;
    }
}

uint32_t player_get_timer(void) {
    PlayerState& s = state();
    uint32_t flags = host_save_interrupts();
    host_disable_interrupts();
    host_out8(kPitControl, kPitLatchChannel0);
    uint32_t low = host_in8(kPitChannel0);
    uint32_t high = host_in8(kPitChannel0);
    // Read inside the same guarded section as the count, so that an interrupt cannot fall
    // between the count and the fields it is measured against.
    uint32_t base = load_shared(s.timerBase);
    uint32_t period = load_shared(s.timerPeriod);
    host_restore_interrupts(flags);
    // The count still to go in the running interval. In mode 2 the counter holds N..1, and
    // a full period of 65,536 shows as 0 at the instant it is loaded: that 0 is 65,536 to go.
    uint32_t remaining = low | (high << 8);
    if (remaining == 0) remaining = kFullPeriod;
    return base + period - remaining;
}

}  // extern "C"
