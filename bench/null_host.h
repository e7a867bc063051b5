// null_host.h - what the benchmark harnesses can ask of the card stand-in behind the host.
//
// null_host.cpp serves every host_* call without a machine: a port access does nothing
// but what the driver needs to go on (it answers as a card whose ramps have always just
// ended), so that what is counted around the player is the player's own work.
#ifndef KVT_BENCH_NULL_HOST_H
#define KVT_BENCH_NULL_HOST_H

#include <stdint.h>

namespace kvt::bench {

// Port accesses seen so far, split by what they are for on a real card.
struct PortCounts {
    uint64_t writes;
    uint64_t reads;
    uint64_t delayReads;     // reads of the DRAM port that only pass time (the driver's delay)
    uint64_t rampWaitReads;  // reads of a voice's volume control (the wait for ramps to end)
};

// The counts since the start of the program (or the last reset_port_counts).
PortCounts port_counts();
void reset_port_counts();

// Ticks the player has computed since the start of the program.
uint64_t ticks_run();

}  // namespace kvt::bench

#endif
