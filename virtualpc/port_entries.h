// port_entries.h - the virtual PC's port functions, and the host layer's port entries that
// take them inline.
//
// The machine's own accesses go without the virtual dispatch: the class is final, so each
// function is the inline access itself. On x86-64 this library also gives the host layer's
// four port entries (host/hosted/attached_ports.h): while a virtual PC with a card is
// attached, an access is its port function inline, with no jump through the attached
// functions; with any other machine, or none, the entry calls the attached function.
#ifndef KVT_VIRTUALPC_PORT_ENTRIES_H
#define KVT_VIRTUALPC_PORT_ENTRIES_H

#include "host/hosted/machine.h"

namespace kvt {

extern const PortFunctions kDirectPorts;

}  // namespace kvt

#endif
