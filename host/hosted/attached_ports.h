// attached_ports.h - the attached machine and its port functions, for a machine's own port
// entries.
//
// The host layer's port entries (host_out8, host_out16, host_in8, host_in16) load the attached
// machine and jump to its function, a taken indirect branch on every access. They are weak: a
// machine that a program links in may define the four itself, take its own accesses inline
// when its functions are the attached ones, and call the attached function otherwise (another
// machine, or none: then the host layer's own answer).
#ifndef KVT_HOST_HOSTED_ATTACHED_PORTS_H
#define KVT_HOST_HOSTED_ATTACHED_PORTS_H

#include "host/hosted/machine.h"

extern "C" {
[[gnu::visibility("hidden")]] extern kvt::Machine* kvt_hosted_machine;
[[gnu::visibility("hidden")]] extern kvt::PortFunctions kvt_hosted_ports;
}

#endif
