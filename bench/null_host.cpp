// null_host.cpp - the host services for the benchmark harnesses: a card that costs nothing.
//
// The card stand-in keeps, per voice, the last value written to each register and answers
// register reads from it, with two twists that make it a card whose work is always done:
// the volume control reads with its ramp stopped, and starting a ramp puts the current
// volume at once where the ramp would end. So the driver never waits longer than one read
// per voice, and it takes the same paths (direct write or ramp) as on a real card once the
// ramp has run. Interrupts, handlers and the console do nothing; the run-on-stack service
// runs the body on the caller's stack, which the harness has plenty of.
#include "bench/null_host.h"

#include "host/host.h"

namespace kvt::bench {
namespace {

// Port offsets and registers of the card, as the driver uses them.
constexpr uint16_t kVoiceSelect = 0x102;
constexpr uint16_t kRegisterSelect = 0x103;
constexpr uint16_t kData16 = 0x104;
constexpr uint16_t kData8 = 0x105;
constexpr uint16_t kDram = 0x107;
constexpr uint8_t kReadBit = 0x80;
constexpr uint8_t kRampStart = 0x07;
constexpr uint8_t kRampEnd = 0x08;
constexpr uint8_t kCurrentVolume = 0x09;
constexpr uint8_t kVolumeControl = 0x0D;
constexpr uint8_t kRampStoppedBits = 0x03;
constexpr uint8_t kRampDownBit = 0x40;

struct NullCard {
    uint16_t voice;
    uint8_t reg;
    uint16_t registers[32][16];
};

NullCard card;
PortCounts counts;

uint16_t offset_of(uint16_t port) {
    return static_cast<uint16_t>(port & 0x10F);
}

void write_register(uint16_t value, bool highByteOnly) {
    if (card.reg >= kReadBit) return;
    const uint8_t r = card.reg & 0x0F;
    uint16_t& slot = card.registers[card.voice & 31][r];
    slot = highByteOnly ? static_cast<uint16_t>(value & 0xFF) : value;
    // A ramp that starts ends at once: the volume is where the ramp goes.
    if (card.reg == kVolumeControl && (value & kRampStoppedBits) == 0) {
        const uint16_t* v = card.registers[card.voice & 31];
        const uint16_t end = (value & kRampDownBit) != 0 ? v[kRampStart] : v[kRampEnd];
        card.registers[card.voice & 31][kCurrentVolume] = static_cast<uint16_t>(end << 8);
    }
}

uint16_t read_register() {
    const uint8_t r = card.reg & 0x0F;
    const uint16_t value = card.registers[card.voice & 31][r];
    if (card.reg == (kReadBit | kVolumeControl)) return static_cast<uint16_t>(value | 1);
    return value;
}

void out(uint16_t port, uint16_t value, bool wide) {
    ++counts.writes;
    switch (offset_of(port)) {
        case kVoiceSelect:
            card.voice = value & 0xFF;
            break;
        case kRegisterSelect:
            card.reg = static_cast<uint8_t>(value);
            break;
        case kData16:
            write_register(value, false);
            break;
        case kData8:
            write_register(value, !wide);
            break;
        default:
            break;
    }
}

uint16_t in(uint16_t port) {
    ++counts.reads;
    switch (offset_of(port)) {
        case kData16:
        case kData8:
            if (card.reg == (kReadBit | kVolumeControl)) ++counts.rampWaitReads;
            return read_register();
        case kDram:
            ++counts.delayReads;
            return 0;
        default:
            return 0;
    }
}

// Environment block with no ULTRASND: the harness gives the port in the options.
const char kEmptyEnvironment[2] = {0, 0};

uint64_t ticks = 0;

}  // namespace

uint64_t ticks_run() {
    return ticks;
}

PortCounts port_counts() {
    return counts;
}

void reset_port_counts() {
    counts = PortCounts{};
}

}  // namespace kvt::bench

using namespace kvt::bench;

extern "C" {

void host_out8(uint16_t port, uint8_t value) {
    out(port, value, false);
}
void host_out16(uint16_t port, uint16_t value) {
    out(port, value, true);
}
uint8_t host_in8(uint16_t port) {
    return static_cast<uint8_t>(in(port));
}
uint16_t host_in16(uint16_t port) {
    return in(port);
}

uint32_t host_save_interrupts(void) {
    return 0x200;
}
void host_disable_interrupts(void) {}
void host_enable_interrupts(void) {}
void host_restore_interrupts(uint32_t) {}

HostFarPointer host_get_irq_handler(uint8_t) {
    return HostFarPointer{0x0000FEA5u, 0x00F0};
}
void host_set_irq_handler(uint8_t, HostFarPointer) {}
void host_call_irq_handler(HostFarPointer) {}
HostFarPointer host_timer_entry(void) {
    return HostFarPointer{0x00001000u, 0x0008};
}
uint16_t host_data_selector(void) {
    return 0x0010;
}
// The player runs each tick, and nothing else, through here.
void host_run_on_stack(void*, HostFarPointer*, void (*body)(void)) {
    body();
    ++ticks;
}

void host_print(const char*) {}
void host_real_mode_interrupt(uint8_t, HostRealModeRegs*) {}
void host_exit(uint8_t) {
    __builtin_trap();
}
const char* host_environment(void) {
    return kEmptyEnvironment;
}

}  // extern "C"
