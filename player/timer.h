// timer.h - installing and removing the player's timer interrupt (IRQ 0).
//
// While installed, the handler reprograms PIT channel 0 at every interrupt so that
// interrupts fall on song-tick boundaries, never more than maxTimerPeriod counts apart;
// it computes a tick at each boundary (card update, then sequencer) and calls the previous
// handler once per 65,536 counts on average, the PC's standard rate.
#ifndef KVT_PLAYER_TIMER_H
#define KVT_PLAYER_TIMER_H

namespace kvt {

// Records the previous IRQ 0 handler, makes timer_interrupt the handler and starts the PIT
// on its full period; the first interrupt, 65,536 counts later, computes the first tick.
// Needs tickLength set. Must not be called twice without timer_remove in between (the
// player's own handler would be recorded as the previous one).
void timer_install();
// Puts the recorded handler back and returns the PIT to its full period of 65,536 counts.
void timer_remove();

}  // namespace kvt

#endif
