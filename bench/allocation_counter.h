// allocation_counter.h - counts the heap allocations a harness makes while it is armed.
//
// allocation_counter.cpp replaces malloc, calloc, realloc and the global operator new in the
// executable it is linked into, so every allocation of the process goes through it. The
// count only moves while armed: the harness arms it around the code it wants to show free
// of allocations.
#ifndef KVT_BENCH_ALLOCATION_COUNTER_H
#define KVT_BENCH_ALLOCATION_COUNTER_H

#include <cstdint>

namespace kvt::bench {

void arm_allocation_counter();
// Disarms and gives the number of allocations made while armed.
uint64_t disarm_allocation_counter();

}  // namespace kvt::bench

#endif
