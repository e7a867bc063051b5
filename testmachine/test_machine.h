// test_machine.h - a deterministic machine for tests: it records every port access and
// delivers the timer interrupt at exact virtual times.
//
// What it models:
//   - Ports: every in and out is recorded in order (direction, width, port, value, virtual
//     time), unless a test turns the record off. Ports 0x40..0x43, 0x20 and 0x21 go to the PIT and
//     8259 models (hardware/). Card ports (0x3X2..0x3X7 of a base 0x2X0) are decoded far enough to
//     answer register reads: voice select and register select are tracked, and a read of voice
//     register 0x80 + r gives, in this order of preference, the next scripted answer, a fixed
//     answer, or the last value written to register r of that voice; volume control (0x8D) always
//     reads with bit 0 set (ramp stopped), so the driver's waits end. Other reads give 0.
//   - Time: a clock in timer counts. It moves when a test calls advance() and, if the test
//     sets an access cost, by that many counts after every port access.
//   - Interrupts: the interrupt flag (set at start), IRQ handlers by number, and IRQ 0
//     delivered at the exact count where the PIT's pulse falls, whenever the flag is set and
//     the 8259 has no IRQ 0 in service: inside advance(), after a costed port access, and
//     when the flag is turned on again. Delivery clears the flag and restores it when the
//     handler returns, so a handler that enables interrupts gets nested deliveries.
//   - The IRQ 0 handler in place at start stands for the BIOS: it counts its calls and ends
//     its interrupt in the 8259 model itself (that access is not recorded, since the log
//     holds the accesses of the program under test). Any other handler a test installs
//     that is not the player's behaves the same and is counted apart.
//   - Console, key wait, exit and environment: printed text is collected, keys are queued,
//     exit throws TestMachineExit so a test can catch it, the environment is settable.
// The machine attaches itself on construction and detaches on destruction; one at a time.
#ifndef KVT_TESTMACHINE_TEST_MACHINE_H
#define KVT_TESTMACHINE_TEST_MACHINE_H

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hardware/timer_chips.h"
#include "host/hosted/machine.h"
#include "testmachine/port_access.h"

namespace kvt {

// Thrown by exit(); carries the program's return code.
struct TestMachineExit {
    uint8_t code;
};

// Where the machine delivered IRQ 0: the virtual time and how many deliveries were already
// running (0 = the interrupt came in the main program).
struct Irq0Delivery {
    uint64_t time;
    uint32_t depth;
};

class TestMachine : public Machine {
  public:
    // The BIOS's IRQ 0 handler as the machine hands it out before anything is installed.
    static constexpr HostFarPointer kBiosTimerHandler{0x0000FEA5u, 0x00F0};
    // Scripts an answer for every voice at once.
    static constexpr uint8_t kAnyVoice = 0xFF;

    TestMachine();
    ~TestMachine() override;
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    // --- The record ---
    const std::vector<PortAccess>& accesses() const { return accesses_; }
    // All accesses as readable lines (see describe()).
    std::vector<std::string> log() const { return describe(accesses_); }
    // Only the accesses to ports first..last.
    std::vector<std::string> log_of_ports(uint16_t first, uint16_t last) const;
    void clear_log() { accesses_.clear(); }
    // Whether accesses go to the record (default on). A run that never reads the record, as
    // a fuzz target's, turns it off: the card answers, hooks and costs stay the same.
    void set_recording(bool on) { recording_ = on; }

    // --- Time ---
    uint64_t now() const { return chips_.now(); }
    // Moves the clock forward, delivering IRQ 0 at every pulse that falls due.
    void advance(uint64_t counts);
    // Counts added to the clock after every port access (default 0).
    void set_access_cost(uint64_t counts) { accessCost_ = counts; }
    // Called after every recorded access (before its cost is counted). A test may advance
    // time from here to stretch a tick; accesses made inside the hook are recorded too but
    // do not call it again.
    void on_access(std::function<void(const PortAccess&)> hook) { hook_ = std::move(hook); }

    const pc::TimerChips& chips() const { return chips_; }
    const std::vector<Irq0Delivery>& irq0_deliveries() const { return deliveries_; }
    uint64_t bios_timer_calls() const { return biosCalls_; }
    // Calls to handlers that are neither the BIOS's nor the player's.
    uint64_t foreign_handler_calls() const { return foreignCalls_; }
    bool interrupts_enabled() const { return interruptFlag_; }

    // --- Card answers ---
    // Answers for the next reads of voice register `reg` (0x80..0x8F) of `voice`.
    void script_card_read(uint8_t voice, uint8_t reg, std::initializer_list<uint16_t> values);
    // The answer for every later read once the script is used up.
    void fix_card_read(uint8_t voice, uint8_t reg, uint16_t value);
    // Reads of card registers made so far (any voice).
    uint64_t card_reads_of(uint8_t reg) const;

    // --- Console, keyboard, environment ---
    // Environment strings "NAME=value", in order; the block gets its terminating empty string.
    void set_environment(std::initializer_list<std::string> strings);
    // Raw environment block, for malformed ones (it must end with two NULs).
    void set_environment_block(std::string block) { environment_ = std::move(block); }
    const std::string& printed() const { return printed_; }
    // The code given to exit(), once the program has exited.
    std::optional<uint8_t> exit_code() const { return exitCode_; }
    void press_key(uint16_t biosKey) { keys_.push_back(biosKey); }
    uint64_t key_waits() const { return keyWaits_; }

    // --- Machine ---
    void out8(uint16_t port, uint8_t value) override;
    void out16(uint16_t port, uint16_t value) override;
    uint8_t in8(uint16_t port) override;
    uint16_t in16(uint16_t port) override;
    uint32_t save_interrupts() override;
    void disable_interrupts() override;
    void enable_interrupts() override;
    void restore_interrupts(uint32_t saved) override;
    HostFarPointer get_irq_handler(uint8_t irq) override;
    void set_irq_handler(uint8_t irq, HostFarPointer handler) override;
    void call_irq_handler(HostFarPointer handler) override;
    void print(const char* text) override;
    void real_mode_interrupt(uint8_t vector, HostRealModeRegs& regs) override;
    [[noreturn]] void exit(uint8_t code) override;
    const char* environment() override { return environment_.c_str(); }

  private:
    static bool is_card_port(uint16_t port, uint8_t offset);
    void record(bool write, uint8_t width, uint16_t port, uint16_t value);
    void card_write(uint16_t port, uint16_t value, uint8_t width);
    uint16_t card_read(uint16_t port);
    uint16_t answer(uint8_t reg);
    uint16_t own_answer(uint8_t reg) const;
    void run_handler(HostFarPointer handler);
    void deliver_due();

    pc::TimerChips chips_;
    std::vector<PortAccess> accesses_;
    bool recording_ = true;
    uint64_t accessCost_ = 0;
    std::function<void(const PortAccess&)> hook_;
    bool inHook_ = false;

    bool interruptFlag_ = true;
    HostFarPointer irqHandlers_[16];
    std::vector<Irq0Delivery> deliveries_;
    uint32_t depth_ = 0;
    uint64_t biosCalls_ = 0;
    uint64_t foreignCalls_ = 0;

    uint8_t selectedVoice_ = 0;
    uint8_t selectedRegister_ = 0;
    uint16_t voiceRegisters_[32][16] = {};
    std::map<std::pair<uint8_t, uint8_t>, std::deque<uint16_t>> scripted_;
    std::map<std::pair<uint8_t, uint8_t>, uint16_t> fixed_;
    // Reads of the voice registers 0x80..0x8F, the only ones the card answers.
    uint64_t cardReads_[16] = {};

    std::string environment_ = std::string(2, '\0');
    std::string printed_;
    std::optional<uint8_t> exitCode_;
    std::deque<uint16_t> keys_;
    uint64_t keyWaits_ = 0;
};

}  // namespace kvt

#endif
