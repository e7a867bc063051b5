// port_entries.cpp - the virtual PC's port functions and the host's port entries for them.
#include "virtualpc/port_entries.h"

#include "host/hosted/attached_ports.h"
#include "virtualpc/virtual_pc.h"

namespace kvt {

namespace {
VirtualPc& pc_of(Machine* m) {
    return *static_cast<VirtualPc*>(m);
}
void direct_out8(uint32_t port, uint32_t value, Machine* m) {
    VirtualPc::port_out8(port, value, pc_of(m));
}
void direct_out16(uint32_t port, uint32_t value, Machine* m) {
    VirtualPc::port_out16(port, value, pc_of(m));
}
uint8_t direct_in8(uint16_t port, Machine* m) {
    return VirtualPc::port_in8(port, pc_of(m));
}
uint16_t direct_in16(uint16_t port, Machine* m) {
    return VirtualPc::port_in16(port, pc_of(m));
}
}  // namespace

const PortFunctions kDirectPorts{direct_out8, direct_out16, direct_in8, direct_in16};

}  // namespace kvt

#if defined(__x86_64__)
// The entries under the host's names. Which machine is attached is told by its port function,
// one load and a branch not taken, where the host layer's entry jumps through it. The port and
// the value are used in their own width only, so nothing widens them on the way in.
extern "C" {
void host_out8(uint16_t port, uint8_t value) {
    if (kvt_hosted_ports.out8 != kvt::direct_out8) [[unlikely]]
        return kvt_hosted_ports.out8(port, value, kvt_hosted_machine);
    kvt::VirtualPc::port_out8(port, value, kvt::pc_of(kvt_hosted_machine));
}
void host_out16(uint16_t port, uint16_t value) {
    if (kvt_hosted_ports.out16 != kvt::direct_out16) [[unlikely]]
        return kvt_hosted_ports.out16(port, value, kvt_hosted_machine);
    kvt::VirtualPc::port_out16(port, value, kvt::pc_of(kvt_hosted_machine));
}
uint8_t host_in8(uint16_t port) {
    if (kvt_hosted_ports.in8 != kvt::direct_in8) [[unlikely]]
        return kvt_hosted_ports.in8(port, kvt_hosted_machine);
    return kvt::VirtualPc::port_in8(port, kvt::pc_of(kvt_hosted_machine));
}
uint16_t host_in16(uint16_t port) {
    if (kvt_hosted_ports.in16 != kvt::direct_in16) [[unlikely]]
        return kvt_hosted_ports.in16(port, kvt_hosted_machine);
    return kvt::VirtualPc::port_in16(port, kvt::pc_of(kvt_hosted_machine));
}
}
#endif
