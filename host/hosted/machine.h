// machine.h - the machine behind the host services on a hosted build.
//
// host/hosted/host_hosted.cpp serves every host_* call by forwarding it to the Machine that
// is attached. Two machines exist: the recording test machine (testmachine/), which tests
// drive access by access, and the virtual PC (virtualpc/), with an emulated card you can
// hear. A machine delivers IRQ 0 by calling deliver_irq0_to(handler) of this file's helpers,
// which runs the registered timer entry when the player's entry is the installed handler.
// This layer links nothing of the player: the entry comes in through set_timer_entry.
//
// The port accesses and the interrupt flag take a shorter way than the other services: the
// host layer calls the attached machine's PortFunctions and FlagFunctions, plain functions
// given the machine. A machine reaches them through its virtual functions unless it names
// its own; the virtual PC does, since a song's upload makes millions of accesses and the
// virtual dispatch is a fair part of each.
#ifndef KVT_HOST_HOSTED_MACHINE_H
#define KVT_HOST_HOSTED_MACHINE_H

#include <cstdint>
#include <functional>
#include <utility>

#include "host/host.h"

namespace kvt {

class Machine;

// The functions behind host_out8, host_out16, host_in8 and host_in16, the machine last, so
// that the host function only adds the machine and jumps (a machine that takes its own
// paths with the machine last, as the virtual PC does, keeps every register where it came).
// A write's port and value come in the registers the program passed them in: the low 16
// and 8 or 16 bits are theirs, and the bits above are not defined, so that nothing widens
// them before it is known to be needed.
struct PortFunctions {
    void (*out8)(uint32_t port, uint32_t value, Machine* machine);
    void (*out16)(uint32_t port, uint32_t value, Machine* machine);
    uint8_t (*in8)(uint16_t port, Machine* machine);
    uint16_t (*in16)(uint16_t port, Machine* machine);
};

// The functions behind host_save_interrupts, host_disable_interrupts, host_enable_interrupts
// and host_restore_interrupts, the machine last as well: a driver holds interrupts off
// around every chunk of its upload.
struct FlagFunctions {
    uint32_t (*save)(Machine* machine);
    void (*disable)(Machine* machine);
    void (*enable)(Machine* machine);
    void (*restore)(uint32_t saved, Machine* machine);
};

class Machine {
  public:
    Machine();
    virtual ~Machine() = default;

    virtual void out8(uint16_t port, uint8_t value) = 0;
    virtual void out16(uint16_t port, uint16_t value) = 0;
    virtual uint8_t in8(uint16_t port) = 0;
    virtual uint16_t in16(uint16_t port) = 0;

    // The interrupt flag (bit 9 of the flags word, as on an x86).
    virtual uint32_t save_interrupts() = 0;
    virtual void disable_interrupts() = 0;
    virtual void enable_interrupts() = 0;
    virtual void restore_interrupts(uint32_t saved) = 0;

    virtual HostFarPointer get_irq_handler(uint8_t irq) = 0;
    virtual void set_irq_handler(uint8_t irq, HostFarPointer handler) = 0;
    virtual void call_irq_handler(HostFarPointer handler) = 0;

    virtual void print(const char* text) = 0;
    virtual void real_mode_interrupt(uint8_t vector, HostRealModeRegs& regs) = 0;
    [[noreturn]] virtual void exit(uint8_t code) = 0;
    virtual const char* environment() = 0;

    // Called after every tick the player computes, once its body has run and before the
    // interrupt returns: the player runs each tick, and nothing else, through
    // host_run_on_stack. An empty observer ends the notification.
    void on_tick(std::function<void()> observer) { tickObserver_ = std::move(observer); }
    void tick_done() {
        if (tickObserver_) tickObserver_();
    }

    // What the host layer calls for this machine's port accesses and its interrupt flag
    // (read when it is attached).
    const PortFunctions& port_functions() const { return ports_; }
    const FlagFunctions& flag_functions() const { return flags_; }

  protected:
    // Name functions that do what out8, out16, in8 and in16, or the four interrupt flag
    // functions, do, without the dispatch; a machine calls them in its constructor, before
    // it can be attached.
    void use_port_functions(const PortFunctions& ports) { ports_ = ports; }
    void use_flag_functions(const FlagFunctions& flags) { flags_ = flags; }

  private:
    std::function<void()> tickObserver_;
    PortFunctions ports_;
    FlagFunctions flags_;
};

constexpr uint32_t kInterruptFlag = 0x200;

// The far pointer that stands for the player's timer entry on a hosted machine, and the
// selectors of the flat program.
constexpr uint16_t kHostedCodeSelector = 0x0008;
constexpr uint16_t kHostedDataSelector = 0x0010;
constexpr HostFarPointer kHostedTimerEntry{0x00001000u, kHostedCodeSelector};

inline bool same_handler(HostFarPointer a, HostFarPointer b) {
    return a.offset == b.offset && a.selector == b.selector;
}

// Runs the registered timer entry when handler is the player's timer entry and gives true;
// gives false for any other handler, which the machine serves itself (and also when no entry
// is registered). The machine clears its interrupt flag before the call and restores it
// afterwards, as an interrupt and its return would.
bool deliver_irq0_to(HostFarPointer handler);
// The body of the player's timer entry (the player's timer_interrupt). A machine that runs
// the player registers it when it is made.
void set_timer_entry(void (*entry)(void));

// Attaches the machine that serves the host calls (nullptr detaches), and takes its port
// and flag functions. One at a time.
void attach_machine(Machine* machine);
Machine* attached_machine();

}  // namespace kvt

#endif
