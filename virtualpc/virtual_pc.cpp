// virtual_pc.cpp - the machine: ports, time, interrupts, console, keyboard and sound.
#include "virtualpc/virtual_pc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "console/process_cleanup.h"
#include "player/player.h"
#include "virtualpc/dos_environment.h"

namespace kvt {

namespace {
// The step of a key wait: a hundredth of a second.
constexpr uint64_t kWaitSlice = 11932;
constexpr uint32_t kZeroFlag = 0x40;
constexpr uint32_t kCarryFlag = 0x01;
// What --key-after "presses": Enter (scan code 0x1C, character 0x0D).
constexpr uint16_t kEnterKey = 0x1C0D;

// Decibels as the chip's output gain, at most 2^14 (+84 dB) and at least its smallest step.
int32_t output_gain(double db) {
    const double g = std::pow(10.0, db / 20.0) * Gf1Chip::kUnityGain;
    return static_cast<int32_t>(std::clamp(std::lround(g), 1L, 1L << 30));
}

// The base of no card: every port's offset from it is out of the card's ranges.
constexpr uint32_t kNoCardBase = 0x10000;

// The machine's own accesses without the virtual dispatch: the class is final, so each of
// these is the inline access itself.
VirtualPc& pc_of(Machine* m) {
    return *static_cast<VirtualPc*>(m);
}
const PortFunctions kDirectPorts{
    [](uint32_t port, uint32_t value, Machine* m) { VirtualPc::port_out8(port, value, pc_of(m)); },
    [](uint32_t port, uint32_t value, Machine* m) { VirtualPc::port_out16(port, value, pc_of(m)); },
    [](uint16_t port, Machine* m) { return VirtualPc::port_in8(port, pc_of(m)); },
    [](uint16_t port, Machine* m) { return VirtualPc::port_in16(port, pc_of(m)); },
};
const FlagFunctions kDirectFlags{
    [](Machine* m) { return pc_of(m).save_interrupts(); },
    [](Machine* m) { pc_of(m).disable_interrupts(); },
    [](Machine* m) { pc_of(m).enable_interrupts(); },
    [](uint32_t saved, Machine* m) { pc_of(m).restore_interrupts(saved); },
};
// Without a card, no port is the card's, whatever it compares equal to.
const PortFunctions kPortsWithoutCard{
    [](uint32_t port, uint32_t value, Machine* m) {
        VirtualPc::out8_with_events(static_cast<uint16_t>(port) - kNoCardBase, value, pc_of(m));
    },
    [](uint32_t port, uint32_t value, Machine* m) {
        VirtualPc::out16_with_events(static_cast<uint16_t>(port) - kNoCardBase, value, pc_of(m));
    },
    [](uint16_t port, Machine* m) {
        return VirtualPc::in8_with_events(port - kNoCardBase, pc_of(m));
    },
    [](uint16_t port, Machine* m) {
        return VirtualPc::in16_with_events(port - kNoCardBase, pc_of(m));
    },
};
}  // namespace

VirtualPc::VirtualPc(const VirtualPcOptions& options)
    : options_(options),
      card_(options.cardPort),
      timeline_(card_.chip(), nullptr),
      keyboard_(options.keyInput),
      realTime_(options.realTime),
      cardBase_(options.card ? options.cardPort : kNoCardBase),
      dramPort_(static_cast<uint16_t>(cardBase_ + gf1::kDramPort)),
      dataLowPort_(static_cast<uint16_t>(cardBase_ + gf1::kDataLowPort)),
      registerSelectPort_(static_cast<uint16_t>(cardBase_ + gf1::kRegisterSelectPort)),
      dataHighPort_(static_cast<uint16_t>(cardBase_ + gf1::kDataHighPort)),
      voiceSelectPort_(static_cast<uint16_t>(cardBase_ + gf1::kVoiceSelectPort)) {
    // The ports compared first are compared in 16 bits: no other port may wrap onto them.
    if (options.card && options.cardPort > 0xFFFF - 0x10F)
        throw std::invalid_argument("a card's ports must lie below 0x10000");
    use_port_functions(options.card ? kDirectPorts : kPortsWithoutCard);
    use_flag_functions(kDirectFlags);
    card_.chip().follow_clock(this);
    if (options.gainDb != 0) card_.chip().set_output_gain(output_gain(options.gainDb));
    for (HostFarPointer& h : irqHandlers_) h = HostFarPointer{0, 0};
    irqHandlers_[0] = kBiosTimerHandler;
    std::string note;
    environment_ = dos_environment(options.environment.value_or(process_environment()),
                                   options.card, options.cardPort, &note);
    if (options.verbose && !note.empty()) {
        std::fprintf(stderr, "%s: %s\n", options.programName.c_str(), note.c_str());
    }
    if (options.sound == SoundOut::File) {
        sink_ = open_file_sink(options.outputPath, options.sampleRate, options.outputFrames);
    } else if (options.sound == SoundOut::Device) {
        std::string why;
        sink_ = open_device_sink(options.sampleRate, why);
        if (!sink_) {
            std::fprintf(stderr, "%s: no sound device (%s); going on without sound\n",
                         options.programName.c_str(), why.c_str());
            realTime_ = true;
        }
    }
    if (sink_) {
        audio_ = std::make_unique<AudioOut>(*sink_);
        timeline_.set_consumer(audio_.get());
    }
}

VirtualPc::~VirtualPc() {
    if (attached_machine() == this) attach_machine(nullptr);
    if (!finished_ && sink_) sink_->abandon();
}

void VirtualPc::attach() {
    attach_machine(this);
    set_timer_entry(timer_interrupt);
}

// --- Time ---

void VirtualPc::run_time_through_events(uint64_t target) {
    deliver_due();
    // From pulse to pulse, so that each interrupt is taken at the count where it falls. A
    // handler's own accesses move the clock too, possibly past the target.
    while (now() < target) {
        settle_clock();  // a handler's accesses
        const uint64_t step = std::min(chips_.counts_to_next_pulse(), target - now());
        chips_.advance(step);
        spend_quiet_counts(step);
        deliver_due();
        if (now() - renderedAt_ >= kRenderSlice) render_to_now();
    }
    update_quiet_limit();
}

void VirtualPc::advance(uint64_t counts) {
    run_time(counts);
    render_to_now();
}

void VirtualPc::advance_frames(uint64_t frames) {
    const uint32_t rate = options_.sampleRate;
    if (!audio_ || held_) {
        advance((frames * kCountsPerSecond + rate - 1) / rate);
        return;
    }
    const uint64_t target = audio_->frames_out() + frames;
    while (audio_->frames_out() < target) {
        const uint64_t left = target - audio_->frames_out();
        advance(std::max<uint64_t>(left * kCountsPerSecond / rate, kRenderSlice));
    }
}

uint64_t VirtualPc::sink_frames() const {
    if (audio_ && !held_) return audio_->frames_out();
    return (now() - releasedAt_) * options_.sampleRate / kCountsPerSecond;
}

void VirtualPc::hold_output() {
    if (held_) return;
    timeline_.run_to(now());
    timeline_.flush();
    timeline_.set_consumer(nullptr);
    held_ = true;
    update_quiet_limit();
}

void VirtualPc::release_output() {
    if (!held_) return;
    // What the chip made up to now is dropped; from here on its frames go to the sink.
    timeline_.run_to(now());
    timeline_.drop();
    timeline_.set_consumer(audio_.get());
    held_ = false;
    releasedAt_ = now();
    renderedAt_ = now();
    // Pacing starts again from here: the held time ran as fast as it could.
    wallStarted_ = false;
    update_quiet_limit();
}

void VirtualPc::render_to_now() {
    timeline_.run_to(now());
    renderedAt_ = now();
    if (audio_ && audio_->failed()) fail();
    pace();
    update_quiet_limit();
}

void VirtualPc::pace() {
    // With a device, its buffer paces the machine; without one, the clock does, if asked.
    // Held output is not paced.
    if (!realTime_ || held_) return;
    const auto wall = std::chrono::steady_clock::now();
    if (!wallStarted_) {
        wallStarted_ = true;
        wallStart_ = wall;
        wallStartCount_ = now();
        return;
    }
    const auto ahead =
        std::chrono::microseconds((now() - wallStartCount_) * 1000000 / kCountsPerSecond) -
        std::chrono::duration_cast<std::chrono::microseconds>(wall - wallStart_);
    // Sleeping only once the machine is well ahead makes about fifty wake-ups a second
    // rather than one a millisecond; 20 ms of sound early is nothing anyone hears.
    if (ahead > std::chrono::milliseconds(20)) std::this_thread::sleep_for(ahead);
}

// --- Interrupts ---

void VirtualPc::deliver_pending() {
    while (interruptFlag_ && chips_.irq0_due()) {
        chips_.acknowledge_irq0();
        ++deliveries_;
        ++depth_;
        interruptFlag_ = false;
        run_handler(irqHandlers_[0]);
        // The interrupt return gives back the interrupted code's flags, in which the flag
        // was set (or the interrupt would not have been taken).
        interruptFlag_ = true;
        --depth_;
        if (irqHook_) irqHook_(depth_);
    }
    update_quiet_limit();
}

void VirtualPc::run_handler(HostFarPointer handler) {
    if (deliver_irq0_to(handler)) return;
    if (same_handler(handler, kBiosTimerHandler)) {
        // The BIOS counts its tick and ends its interrupt; those are not the program's
        // accesses, so they cost nothing and are not shown to the port hook.
        ++biosTicks_;
        chips_.pic().write_command(pc::kPicEndOfInterrupt);
    }
    // Any other handler stands for code the machine does not have: nothing happens.
}

uint32_t VirtualPc::save_interrupts() {
    return interruptFlag_ ? kInterruptFlag : 0;
}

// The flag enters the quiet limit only while an interrupt is due, and then the limit is 0: a
// limit already worked out holds whichever way the flag goes while nothing is due. A driver
// that holds interrupts off around every chunk of its upload works out nothing for it.
void VirtualPc::disable_interrupts() {
    if (!interruptFlag_) return;
    interruptFlag_ = false;
    if (quietCounts_ == 0) update_quiet_limit();
}

void VirtualPc::enable_interrupts() {
    interruptFlag_ = true;
    deliver_due();
    update_quiet_limit();
}

void VirtualPc::restore_interrupts(uint32_t saved) {
    interruptFlag_ = (saved & kInterruptFlag) != 0;
    if (interruptFlag_ && chips_.irq0_due()) return deliver_pending();
    if (quietCounts_ == 0) update_quiet_limit();
}

HostFarPointer VirtualPc::get_irq_handler(uint8_t irq) {
    return irqHandlers_[irq & 15];
}

void VirtualPc::set_irq_handler(uint8_t irq, HostFarPointer handler) {
    irqHandlers_[irq & 15] = handler;
}

void VirtualPc::call_irq_handler(HostFarPointer handler) {
    // Pushed flags and a far call: the handler runs with the caller's flag (cleared inside
    // an interrupt) and its interrupt return gives the flag back unchanged.
    const bool flag = interruptFlag_;
    interruptFlag_ = false;
    run_handler(handler);
    interruptFlag_ = flag;
    update_quiet_limit();
}

// --- Ports ---

void VirtualPc::out8_with_events(uint32_t off, uint32_t wideValue, VirtualPc& machine) {
    const auto value = static_cast<uint8_t>(wideValue);
    const uint16_t port = machine.port_at(off);
    const uint64_t t = machine.start_access_with_events();
    if (machine.card_port(port)) {
        machine.card_access_with_events(t, [&] {
            machine.card_.out8(port, value);
            return 0;
        });
    } else if (pc::TimerChips::handles(port)) {
        machine.chips_.out8(port, value);
    }
    machine.finish_access_with_events(true, 8, port, value, t);
}

void VirtualPc::out16_with_events(uint32_t off, uint32_t wideValue, VirtualPc& machine) {
    const auto value = static_cast<uint16_t>(wideValue);
    const uint16_t port = machine.port_at(off);
    const uint64_t t = machine.start_access_with_events();
    if (machine.card_port(port)) {
        machine.card_access_with_events(t, [&] {
            machine.card_.out16(port, value);
            return 0;
        });
    } else if (pc::TimerChips::handles(port)) {
        machine.chips_.out8(port, static_cast<uint8_t>(value));
        if (pc::TimerChips::handles(static_cast<uint16_t>(port + 1)))
            machine.chips_.out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    }
    machine.finish_access_with_events(true, 16, port, value, t);
}

uint8_t VirtualPc::in8_with_events(uint32_t off, VirtualPc& machine) {
    const uint16_t port = machine.port_at(off);
    const uint64_t t = machine.start_access_with_events();
    uint8_t value = 0xFF;  // nothing answers: the bus floats high
    if (machine.card_port(port)) {
        value = machine.card_access_with_events(t, [&] { return machine.card_.in8(port); });
    } else if (pc::TimerChips::handles(port)) {
        value = machine.chips_.in8(port);
    }
    machine.finish_access_with_events(false, 8, port, value, t);
    return value;
}

uint16_t VirtualPc::in16_with_events(uint32_t off, VirtualPc& machine) {
    const uint16_t port = machine.port_at(off);
    const uint64_t t = machine.start_access_with_events();
    uint16_t value = 0xFFFF;
    if (machine.card_port(port)) {
        value = machine.card_access_with_events(t, [&] { return machine.card_.in16(port); });
    } else if (pc::TimerChips::handles(port)) {
        value = static_cast<uint16_t>(0xFF00 | machine.chips_.in8(port));
    }
    machine.finish_access_with_events(false, 16, port, value, t);
    return value;
}

// --- Console, keyboard, environment, exit ---

void VirtualPc::print(const char* text) {
    const char* end = std::strchr(text, '$');
    const size_t n = end ? static_cast<size_t>(end - text) : std::strlen(text);
    std::fwrite(text, 1, n, stdout);
    std::fflush(stdout);
}

std::optional<uint8_t> VirtualPc::poll_key() {
    if (peekedKey_) {
        const uint8_t k = *peekedKey_;
        peekedKey_.reset();
        return k;
    }
    return keyboard_.poll();
}

void VirtualPc::wait_for_key(HostRealModeRegs& regs) {
    const bool timed = options_.keyAfterSeconds.has_value();
    const uint64_t deadline = timed ? now() + static_cast<uint64_t>(std::llround(
                                                  *options_.keyAfterSeconds * kCountsPerSecond))
                                    : UINT64_MAX;
    // The BIOS waits with interrupts enabled; the caller's flag comes back with its return.
    const bool flag = interruptFlag_;
    interruptFlag_ = true;
    update_quiet_limit();
    uint16_t key = 0;
    for (;;) {
        if (timed) {
            if (now() >= deadline) {
                key = kEnterKey;
                break;
            }
        } else if (std::optional<uint8_t> k = poll_key()) {
            key = *k;  // no scan codes: the character alone
            break;
        }
        const uint64_t slice = timed ? std::min(kWaitSlice, deadline - now()) : kWaitSlice;
        advance(slice);
    }
    interruptFlag_ = flag;
    update_quiet_limit();
    regs.eax = (regs.eax & 0xFFFF0000u) | key;
}

void VirtualPc::real_mode_interrupt(uint8_t vector, HostRealModeRegs& regs) {
    const uint8_t function = static_cast<uint8_t>(regs.eax >> 8);
    regs.flags &= ~kCarryFlag;
    if (vector != 0x16) {
        regs.flags |= kCarryFlag;  // a service this machine does not have
        return;
    }
    switch (function) {
        case 0x00:
        case 0x10:
            wait_for_key(regs);
            break;
        case 0x01:
        case 0x11:
            // Is a key there? Zero flag clear and the key in AX if so; it stays queued.
            if (!peekedKey_ && !options_.keyAfterSeconds) peekedKey_ = keyboard_.poll();
            if (peekedKey_) {
                regs.eax = (regs.eax & 0xFFFF0000u) | *peekedKey_;
                regs.flags &= ~kZeroFlag;
            } else {
                regs.flags |= kZeroFlag;
            }
            break;
        default:
            regs.flags |= kCarryFlag;
            break;
    }
}

std::array<uint16_t, 32> VirtualPc::take_voice_peaks() {
    if (!options_.card) return {};
    render_to_now();
    return card_.chip().take_voice_peaks();
}

bool VirtualPc::finish() {
    if (finished_) return error_.empty();
    finished_ = true;
    timeline_.run_to(now());
    timeline_.flush();
    if (audio_) {
        audio_->drain();
        if (audio_->failed()) {
            error_ = sink_->error();
            sink_->abandon();
            return false;
        }
    }
    if (sink_ && !sink_->finish()) {
        error_ = sink_->error();
        return false;
    }
    return true;
}

void VirtualPc::fail() {
    std::fprintf(stderr, "%s: %s\n", options_.programName.c_str(),
                 sink_ ? sink_->error().c_str() : "failed");
    if (sink_) sink_->abandon();
    finished_ = true;
    keyboard_.restore();
    std::fflush(stdout);
    std::exit(1);
}

void VirtualPc::exit(uint8_t code) {
    int status = code;
    if (!finish()) {
        std::fprintf(stderr, "%s: %s\n", options_.programName.c_str(), error_.c_str());
        status = 1;
    }
    keyboard_.restore();
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace kvt
