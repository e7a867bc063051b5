// test_machine.cpp - recording, card answers, the interrupt flag and IRQ 0 delivery.
#include "testmachine/test_machine.h"

#include <cstring>

#include "player/player.h"

namespace kvt {

TestMachine::TestMachine() {
    for (HostFarPointer& h : irqHandlers_) h = HostFarPointer{0, 0};
    irqHandlers_[0] = kBiosTimerHandler;
    attach_machine(this);
    set_timer_entry(timer_interrupt);
}

TestMachine::~TestMachine() {
    if (attached_machine() == this) attach_machine(nullptr);
}

std::vector<std::string> TestMachine::log_of_ports(uint16_t first, uint16_t last) const {
    std::vector<std::string> lines;
    for (const PortAccess& a : accesses_)
        if (a.port >= first && a.port <= last) lines.push_back(describe(a));
    return lines;
}

// --- Time and delivery ---

void TestMachine::advance(uint64_t counts) {
    const uint64_t target = chips_.now() + counts;
    deliver_due();
    // Step from pulse to pulse so that each interrupt is taken at the count where it falls.
    // A delivery may itself move the clock (costed accesses), possibly past the target.
    while (chips_.now() < target) {
        uint64_t step = chips_.counts_to_next_pulse();
        uint64_t left = target - chips_.now();
        chips_.advance(step < left ? step : left);
        deliver_due();
    }
}

void TestMachine::deliver_due() {
    while (interruptFlag_ && chips_.irq0_due()) {
        chips_.acknowledge_irq0();
        deliveries_.push_back(Irq0Delivery{chips_.now(), depth_});
        ++depth_;
        interruptFlag_ = false;
        run_handler(irqHandlers_[0]);
        // The interrupt return puts back the flags of the interrupted code, where the flag
        // was set (otherwise the interrupt would not have been taken).
        interruptFlag_ = true;
        --depth_;
    }
}

void TestMachine::run_handler(HostFarPointer handler) {
    if (deliver_irq0_to(handler)) return;
    if (same_handler(handler, kBiosTimerHandler)) {
        ++biosCalls_;
    } else {
        ++foreignCalls_;
    }
    // Any other handler ends its interrupt in the 8259, as a well-behaved one does.
    chips_.pic().write_command(pc::kPicEndOfInterrupt);
}

// --- Ports ---

void TestMachine::record(bool write, uint8_t width, uint16_t port, uint16_t value) {
    // A run without a record, hook or access cost (a fuzz run) pays for none of them.
    if (!recording_ && !hook_ && accessCost_ == 0) return;
    const PortAccess access{write, width, port, value, chips_.now()};
    if (recording_) accesses_.push_back(access);
    if (hook_ && !inHook_) {
        inHook_ = true;
        hook_(access);
        inHook_ = false;
    }
    if (accessCost_ != 0) advance(accessCost_);
}

bool TestMachine::is_card_port(uint16_t port, uint8_t offset) {
    // The GF1's ports sit at base + 0x102 .. 0x107 for a base 0x2X0: 0x3X2 .. 0x3X7.
    return (port & 0xF00) == 0x300 && (port & 0x00F) == offset;
}

void TestMachine::card_write(uint16_t port, uint16_t value, uint8_t width) {
    if (is_card_port(port, 0x2)) {
        selectedVoice_ = value & 31;
    } else if (is_card_port(port, 0x3)) {
        selectedRegister_ = static_cast<uint8_t>(value);
    } else if (selectedRegister_ < 0x10 &&
               (is_card_port(port, 0x5) || (is_card_port(port, 0x4) && width == 16))) {
        voiceRegisters_[selectedVoice_][selectedRegister_] = value;
    }
}

uint16_t TestMachine::card_read(uint16_t port) {
    if (!is_card_port(port, 0x4) && !is_card_port(port, 0x5)) return 0;
    if (selectedRegister_ < 0x80 || selectedRegister_ > 0x8F) return 0;
    ++cardReads_[selectedRegister_ - 0x80];
    return answer(selectedRegister_);
}

uint16_t TestMachine::answer(uint8_t reg) {
    if (scripted_.empty() && fixed_.empty()) return own_answer(reg);
    for (uint8_t voice : {selectedVoice_, kAnyVoice}) {
        auto s = scripted_.find({voice, reg});
        if (s != scripted_.end() && !s->second.empty()) {
            uint16_t value = s->second.front();
            s->second.pop_front();
            return value;
        }
    }
    for (uint8_t voice : {selectedVoice_, kAnyVoice}) {
        auto f = fixed_.find({voice, reg});
        if (f != fixed_.end()) return f->second;
    }
    return own_answer(reg);
}

uint16_t TestMachine::own_answer(uint8_t reg) const {
    uint16_t last = voiceRegisters_[selectedVoice_][reg - 0x80];
    // Ramps end at once on this machine.
    if (reg == 0x8D) return last | 0x01;
    return last;
}

void TestMachine::out8(uint16_t port, uint8_t value) {
    if (pc::TimerChips::handles(port)) chips_.out8(port, value);
    card_write(port, value, 8);
    record(true, 8, port, value);
}

void TestMachine::out16(uint16_t port, uint16_t value) {
    card_write(port, value, 16);
    record(true, 16, port, value);
}

uint8_t TestMachine::in8(uint16_t port) {
    uint8_t value =
        pc::TimerChips::handles(port) ? chips_.in8(port) : static_cast<uint8_t>(card_read(port));
    record(false, 8, port, value);
    return value;
}

uint16_t TestMachine::in16(uint16_t port) {
    uint16_t value = card_read(port);
    record(false, 16, port, value);
    return value;
}

void TestMachine::script_card_read(uint8_t voice, uint8_t reg,
                                   std::initializer_list<uint16_t> values) {
    auto& queue = scripted_[{voice, reg}];
    queue.insert(queue.end(), values.begin(), values.end());
}

void TestMachine::fix_card_read(uint8_t voice, uint8_t reg, uint16_t value) {
    fixed_[{voice, reg}] = value;
}

uint64_t TestMachine::card_reads_of(uint8_t reg) const {
    return reg >= 0x80 && reg <= 0x8F ? cardReads_[reg - 0x80] : 0;
}

// --- Interrupt flag and handlers ---

uint32_t TestMachine::save_interrupts() {
    return interruptFlag_ ? kInterruptFlag : 0;
}

void TestMachine::disable_interrupts() {
    interruptFlag_ = false;
}

void TestMachine::enable_interrupts() {
    interruptFlag_ = true;
    deliver_due();
}

void TestMachine::restore_interrupts(uint32_t saved) {
    interruptFlag_ = (saved & kInterruptFlag) != 0;
    deliver_due();
}

HostFarPointer TestMachine::get_irq_handler(uint8_t irq) {
    return irqHandlers_[irq & 15];
}

void TestMachine::set_irq_handler(uint8_t irq, HostFarPointer handler) {
    irqHandlers_[irq & 15] = handler;
}

void TestMachine::call_irq_handler(HostFarPointer handler) {
    // A chained call: flags pushed and a far call; the handler runs with the caller's flag
    // (cleared inside an interrupt) and its interrupt return gives it back unchanged.
    bool flag = interruptFlag_;
    interruptFlag_ = false;
    run_handler(handler);
    interruptFlag_ = flag;
}

// --- Console, keyboard, exit, environment ---

void TestMachine::print(const char* text) {
    const char* end = std::strchr(text, '$');
    printed_.append(text, end ? static_cast<size_t>(end - text) : std::strlen(text));
}

void TestMachine::real_mode_interrupt(uint8_t vector, HostRealModeRegs& regs) {
    regs.flags = 0;
    // BIOS keyboard, function 0: wait for a key and give it in AX. With no key queued the
    // wait ends at once with 0, so a test never hangs.
    if (vector == 0x16 && ((regs.eax >> 8) & 0xFF) == 0) {
        ++keyWaits_;
        uint16_t key = 0;
        if (!keys_.empty()) {
            key = keys_.front();
            keys_.pop_front();
        }
        regs.eax = (regs.eax & 0xFFFF0000u) | key;
    }
}

void TestMachine::exit(uint8_t code) {
    exitCode_ = code;
    throw TestMachineExit{code};
}

void TestMachine::set_environment(std::initializer_list<std::string> strings) {
    environment_.clear();
    for (const std::string& s : strings) {
        environment_ += s;
        environment_ += '\0';
    }
    environment_ += '\0';
    if (strings.size() == 0) environment_ += '\0';
}

}  // namespace kvt
