// host_hosted.cpp - the host services of a hosted build, forwarded to the attached machine.
#include <cstddef>
#include <cstdlib>

#include "host/host.h"
#include "host/hosted/machine.h"

namespace kvt {
namespace {
void (*timer_entry)(void) = nullptr;

// A host call without a machine is a programming error of the embedding program.
[[noreturn]] void no_machine() {
    std::abort();
}

// A machine's own port functions unless it names others: its virtual functions.
const PortFunctions kVirtualPorts{
    [](uint32_t port, uint32_t value, Machine* m) {
        m->out8(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
    },
    [](uint32_t port, uint32_t value, Machine* m) {
        m->out16(static_cast<uint16_t>(port), static_cast<uint16_t>(value));
    },
    [](uint16_t port, Machine* m) { return m->in8(port); },
    [](uint16_t port, Machine* m) { return m->in16(port); },
};
const PortFunctions kNoPorts{
    [](uint32_t, uint32_t, Machine*) { no_machine(); },
    [](uint32_t, uint32_t, Machine*) { no_machine(); },
    [](uint16_t, Machine*) -> uint8_t { no_machine(); },
    [](uint16_t, Machine*) -> uint16_t { no_machine(); },
};
const FlagFunctions kVirtualFlags{
    [](Machine* m) { return m->save_interrupts(); },
    [](Machine* m) { m->disable_interrupts(); },
    [](Machine* m) { m->enable_interrupts(); },
    [](uint32_t saved, Machine* m) { m->restore_interrupts(saved); },
};
const FlagFunctions kNoFlags{
    [](Machine*) -> uint32_t { no_machine(); },
    [](Machine*) { no_machine(); },
    [](Machine*) { no_machine(); },
    [](uint32_t, Machine*) { no_machine(); },
};

}  // namespace
}  // namespace kvt

extern "C" {
// The attached machine and its port and flag functions, copied here so that an access loads its
// function and its machine and jumps: no test for a machine, no dispatch through it. Named
// for the port entries below, which take them by name.
[[gnu::visibility("hidden")]] kvt::Machine* kvt_hosted_machine = nullptr;
[[gnu::visibility("hidden")]] kvt::PortFunctions kvt_hosted_ports = kvt::kNoPorts;
[[gnu::visibility("hidden")]] kvt::FlagFunctions kvt_hosted_flags = kvt::kNoFlags;
}

namespace kvt {
namespace {

Machine& machine() {
    if (kvt_hosted_machine == nullptr) no_machine();
    return *kvt_hosted_machine;
}
}  // namespace

Machine::Machine() : ports_(kVirtualPorts), flags_(kVirtualFlags) {}

void attach_machine(Machine* m) {
    kvt_hosted_machine = m;
    kvt_hosted_ports = m != nullptr ? m->port_functions() : kNoPorts;
    kvt_hosted_flags = m != nullptr ? m->flag_functions() : kNoFlags;
}
Machine* attached_machine() {
    return kvt_hosted_machine;
}

void set_timer_entry(void (*entry)(void)) {
    timer_entry = entry;
}

bool deliver_irq0_to(HostFarPointer handler) {
    if (timer_entry == nullptr || !same_handler(handler, kHostedTimerEntry)) return false;
    timer_entry();
    return true;
}

}  // namespace kvt

using kvt::machine;

extern "C" {

#if defined(__x86_64__)
// Each entry leaves its arguments in the registers the caller put them in, adds the machine
// as the next argument and jumps to the machine's function: one load and the jump. The
// machine's function takes them with their own types and widens them where it needs to.
#define KVT_JUMP_WITH_MACHINE(machineRegister, function) \
    __asm__("movq kvt_hosted_machine(%rip), %" machineRegister "\n\tjmpq *" function "(%rip)")
static_assert(offsetof(kvt::PortFunctions, out8) == 0 && offsetof(kvt::PortFunctions, out16) == 8 &&
              offsetof(kvt::PortFunctions, in8) == 16 && offsetof(kvt::PortFunctions, in16) == 24);
static_assert(offsetof(kvt::FlagFunctions, save) == 0 &&
              offsetof(kvt::FlagFunctions, disable) == 8 &&
              offsetof(kvt::FlagFunctions, enable) == 16 &&
              offsetof(kvt::FlagFunctions, restore) == 24);
[[gnu::naked]] void host_out8(uint16_t, uint8_t) {
    KVT_JUMP_WITH_MACHINE("rdx", "kvt_hosted_ports");
}
[[gnu::naked]] void host_out16(uint16_t, uint16_t) {
    KVT_JUMP_WITH_MACHINE("rdx", "kvt_hosted_ports+8");
}
[[gnu::naked]] uint8_t host_in8(uint16_t) {
    KVT_JUMP_WITH_MACHINE("rsi", "kvt_hosted_ports+16");
}
[[gnu::naked]] uint16_t host_in16(uint16_t) {
    KVT_JUMP_WITH_MACHINE("rsi", "kvt_hosted_ports+24");
}
[[gnu::naked]] uint32_t host_save_interrupts(void) {
    KVT_JUMP_WITH_MACHINE("rdi", "kvt_hosted_flags");
}
[[gnu::naked]] void host_disable_interrupts(void) {
    KVT_JUMP_WITH_MACHINE("rdi", "kvt_hosted_flags+8");
}
[[gnu::naked]] void host_enable_interrupts(void) {
    KVT_JUMP_WITH_MACHINE("rdi", "kvt_hosted_flags+16");
}
[[gnu::naked]] void host_restore_interrupts(uint32_t) {
    KVT_JUMP_WITH_MACHINE("rsi", "kvt_hosted_flags+24");
}
#else
void host_out8(uint16_t port, uint8_t value) {
    kvt_hosted_ports.out8(port, value, kvt_hosted_machine);
}
void host_out16(uint16_t port, uint16_t value) {
    kvt_hosted_ports.out16(port, value, kvt_hosted_machine);
}
uint8_t host_in8(uint16_t port) {
    return kvt_hosted_ports.in8(port, kvt_hosted_machine);
}
uint16_t host_in16(uint16_t port) {
    return kvt_hosted_ports.in16(port, kvt_hosted_machine);
}
uint32_t host_save_interrupts(void) {
    return kvt_hosted_flags.save(kvt_hosted_machine);
}
void host_disable_interrupts(void) {
    kvt_hosted_flags.disable(kvt_hosted_machine);
}
void host_enable_interrupts(void) {
    kvt_hosted_flags.enable(kvt_hosted_machine);
}
void host_restore_interrupts(uint32_t saved) {
    kvt_hosted_flags.restore(saved, kvt_hosted_machine);
}
#endif

HostFarPointer host_get_irq_handler(uint8_t irq) {
    return machine().get_irq_handler(irq);
}
void host_set_irq_handler(uint8_t irq, HostFarPointer handler) {
    machine().set_irq_handler(irq, handler);
}
void host_call_irq_handler(HostFarPointer handler) {
    machine().call_irq_handler(handler);
}
HostFarPointer host_timer_entry(void) {
    return kvt::kHostedTimerEntry;
}
uint16_t host_data_selector(void) {
    return kvt::kHostedDataSelector;
}

// A hosted machine runs the tick on the program's own stack: there is no selector to load,
// and the 1 KiB region stays unused. The interrupted stack is still recorded.
void host_run_on_stack(void* stack_top, HostFarPointer* saved, void (*body)(void)) {
    (void)stack_top;
    saved->offset = 0;
    saved->selector = kvt::kHostedDataSelector;
    body();
    machine().tick_done();
}

void host_print(const char* text) {
    machine().print(text);
}
void host_real_mode_interrupt(uint8_t vector, HostRealModeRegs* regs) {
    machine().real_mode_interrupt(vector, *regs);
}
// The hosted machines take their emulated card with them when the process ends, on every
// path, so there is nothing for the hook to silence.
void host_set_exit_hook(void (*hook)(void)) {
    (void)hook;
}
void host_exit(uint8_t code) {
    machine().exit(code);
    std::abort();  // a machine's exit does not come back
}
const char* host_environment(void) {
    return machine().environment();
}

}  // extern "C"
