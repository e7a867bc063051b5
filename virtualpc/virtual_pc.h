// virtual_pc.h - the virtual PC: a machine on which the player runs unchanged and is heard.
//
// What is in it:
//   - An UltraSound at its base port (gus_card.h, gf1_chip.h), or none (--no-card): ports
//     that nothing answers read 0xFF, as an empty ISA bus does.
//   - PIT channel 0 and the 8259's IRQ 0 (hardware/), on one clock of timer counts,
//     1,193,182 a second, counted from the machine's start.
//   - Time moves by one count for every port access (a real ISA access takes about a
//     microsecond), and by waits: the BIOS key wait, and advance() when a tool lets the
//     machine run. So the driver's delays and its wait for the end of a silence ramp end
//     after as much time as on a real card: the chip is rendered up to the present before
//     every access to it, reads included (while it is held in reset, where nothing moves,
//     its frames are counted up in bulk instead).
//   - IRQ 0 is delivered at the count where the timer's pulse falls, at the first point
//     after it where the interrupt flag is set: after a port access, when the flag is turned
//     on, and during waits. Delivery clears the flag and the handler's return restores it, so
//     a handler that enables interrupts gets nested IRQ 0s, as on a PC. The handler in place
//     at the start stands for the BIOS's: it counts the ticks and ends its interrupt.
//   - Sound: the chip's output, resampled to the sink's rate (audio_out.h), to the sound
//     device, a file or nowhere (machine_options.h). With the device, the device paces the
//     machine to real time; if none can be opened, that is said on standard error and the
//     machine goes on in real time without sound. With a file or no sound it runs as fast
//     as it can, and a file's bytes are the same on every run.
//   - Console (host_print to standard output, flushed), the BIOS key service (INT 16h
//     functions 0 and 1, keyboard.h; virtual time runs and interrupts come while it waits),
//     the DOS environment (dos_environment.h) and exit.
// Everything runs on the caller's thread; only the sound device's callback runs elsewhere,
// and it touches nothing but its ring buffer.
//
// Use from a tool (a render loop, for example):
//     kvt::VirtualPcOptions o; o.sound = kvt::SoundOut::File; o.outputPath = "song.wav";
//     kvt::VirtualPc pc(o);           // throws std::runtime_error if the file cannot be made
//     pc.attach();
//     player_init(...); player_play(0);
//     while (pc.sink_frames() < wanted) pc.advance_frames(4096);
//     player_stop();
//     if (!pc.finish()) { /* pc.error() says why; the partial file is gone */ }
#ifndef KVT_VIRTUALPC_VIRTUAL_PC_H
#define KVT_VIRTUALPC_VIRTUAL_PC_H

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio_out.h"
#include "audio/audio_sink.h"
#include "console/keyboard.h"
#include "hardware/chip_timeline.h"
#include "hardware/gus_card.h"
#include "hardware/timer_chips.h"
#include "host/hosted/machine.h"
#include "virtualpc/machine_options.h"

namespace kvt {

// One port access of the program, as the port hook sees it.
struct PortEvent {
    bool write;     // out (true) or in (false)
    uint8_t width;  // 8 or 16
    uint16_t port;
    uint16_t value;  // the value written, or the answer read
    uint64_t time;   // timer counts since the machine started
};

class VirtualPc final : public Machine, private Gf1Clock {
    // Virtual time of one port access: an ISA access takes about a microsecond.
    static constexpr uint64_t kAccessCost = 1;
    // How far the chip may lag behind the clock when nobody looks at it: about a
    // millisecond. (Every card access renders it up to the present first, whatever this is.)
    static constexpr uint64_t kRenderSlice = 1193;

  public:
    // The BIOS's IRQ 0 handler, as the machine hands it out before anything is installed.
    static constexpr HostFarPointer kBiosTimerHandler{0x0000FEA5u, 0x00F0};
    static constexpr uint32_t kCountsPerSecond = pc::kPitClockHz;

    // Builds the machine and opens its sink. Throws std::runtime_error naming the file and
    // the reason when an output file cannot be created, and std::invalid_argument for a card
    // port past 0xFEF0. A missing sound device is no error.
    explicit VirtualPc(const VirtualPcOptions& options);
    // Detaches; an output that was not finished is abandoned (a partial file is removed).
    ~VirtualPc() override;
    VirtualPc(const VirtualPc&) = delete;
    VirtualPc& operator=(const VirtualPc&) = delete;

    // Makes this the machine behind the host services (one at a time).
    void attach();

    // --- Time ---
    // The timer chips' clock and the quiet accesses taken since it was last brought to them
    // (settle_clock).
    uint64_t now() const {
        return chips_.now() +
               static_cast<uint64_t>(quietGiven_ - std::max<int64_t>(quietCounts_, 0));
    }
    // Lets `counts` of virtual time pass with the program idle, delivering interrupts.
    void advance(uint64_t counts);
    // Lets time pass until the sink has taken at least `frames` more frames. Without a sink
    // (no sound, or no device), the time those frames would take.
    void advance_frames(uint64_t frames);
    // Frames the sink has taken so far (at the sink's rate), counted from release_output().
    uint64_t sink_frames() const;

    // --- Where the output starts ---
    // The chip's sound goes to the sink from the machine's start, unless it is held: from
    // hold_output() on, the chip still runs (a program polling it sees it move) but what it
    // makes is dropped, and the machine is not paced to real time. release_output() starts
    // the output at the present, so that a tool can begin its file or the speakers where the
    // song begins (player_play) and not where the machine began (before the card upload,
    // which takes seconds for a large song). Hold before anything reached the sink.
    void hold_output();
    void release_output();
    bool output_held() const { return held_; }
    uint32_t sample_rate() const { return options_.sampleRate; }

    // --- Hooks, for traces and displays ---
    // Called after every return from the IRQ 0 handler, with the nesting depth of that
    // delivery (0: it interrupted the main program).
    void on_irq0_return(std::function<void(uint32_t depth)> hook) { irqHook_ = std::move(hook); }
    // Called after every port access of the program (not those the BIOS makes).
    void on_port_access(std::function<void(const PortEvent&)> hook) {
        portHook_ = std::move(hook);
        update_quiet_limit();
    }

    // Peak level of each card voice (16-bit scale, before pan) since the last call; all 0
    // without a card, and on the first call (measuring starts with it).
    std::array<uint16_t, 32> take_voice_peaks();
    // Card output samples (left and right apart) that reached the 16-bit limit, so far.
    uint64_t clipped_samples() const { return card_.chip().clipped_samples(); }
    // A key if one is there, without waiting (terminal in raw mode, or a byte of a pipe).
    std::optional<uint8_t> poll_key();

    // Ends the output: renders up to now, drains the resampler, and lets the device play out
    // or completes and renames the file. Gives false when that fails; error() says why.
    bool finish();
    // The sound still queued for the device, and all made after this, is not played: finish()
    // then closes the device at once (a quit key). A file's output is not touched.
    void cut_sound() {
        if (sink_) sink_->cut();
    }
    const std::string& error() const { return error_; }
    // Puts the terminal back as it was.
    void restore_terminal() { keyboard_.restore(); }

    // --- What the machine counts ---
    uint64_t bios_timer_ticks() const { return biosTicks_; }
    uint64_t irq0_deliveries() const { return deliveries_; }
    const GusCard& card() const { return card_; }
    const pc::TimerChips& timer_chips() {
        settle_clock();
        return chips_;
    }
    bool interrupts_enabled() const { return interruptFlag_; }

    // --- Machine ---
    // A card access takes the quiet way while the clock may move by it with no event due:
    // it counts one access off what is left before the next event, which moves the clock
    // as now() reads it (the timer chips' own count is brought up when anything else reads
    // or moves it), and hands the access to the card last (the card keeps no time of its
    // own, and its work then ends the function, which needs no registers saved for it). The two
    // ports of an upload, the DRAM byte and the 16-bit data word that carries its address, are
    // compared as the program names them and need no decode, and so are the register select and the
    // data port's high byte, which a playing driver uses most; any other port is decoded once, into
    // the card's offset. The host layer reaches the static functions below through
    // port_functions(), without the virtual dispatch.
    void out8(uint16_t port, uint8_t value) override { port_out8(port, value, *this); }
    void out16(uint16_t port, uint16_t value) override { port_out16(port, value, *this); }
    uint8_t in8(uint16_t port) override { return port_in8(port, *this); }
    uint16_t in16(uint16_t port) override { return port_in16(port, *this); }
    // The same as the host layer calls them, the machine last. Every way through keeps the
    // registers where they came; the ways with events are given the card's offset of the
    // port. A write's port and value are only defined in their own width (PortFunctions).
    // The upload's two ports, the selects and the data port's high byte are the whole of the
    // inline part of the writes: with the card's other ports out of line, nothing widens the value
    // before it is known to be needed.
    static void port_out8(uint32_t port, uint32_t value, VirtualPc& machine) {
        if (static_cast<uint16_t>(port) != machine.dramPort_)
            return select_or_other_out8(port, value, machine);
        if (!machine.take_quiet_access())
            return out8_refused(machine.card_offset(port), value, machine);
        machine.card_.dram_out8(static_cast<uint8_t>(value));
    }
    // A driver that plays selects a register before nearly every data access, writes 8-bit
    // registers through the data port's high byte and selects each voice it updates.
    static void select_or_other_out8(uint32_t port, uint32_t value, VirtualPc& machine) {
        const auto p = static_cast<uint16_t>(port);
        if (p == machine.registerSelectPort_) {
            if (!machine.take_quiet_access())
                return out8_refused(machine.card_offset(port), value, machine);
            return machine.card_.select_register(static_cast<uint8_t>(value));
        }
        if (p == machine.dataHighPort_) {
            if (!machine.take_quiet_access())
                return out8_refused(machine.card_offset(port), value, machine);
            return machine.card_.data_high_out8(static_cast<uint8_t>(value));
        }
        if (p != machine.voiceSelectPort_) return other_out8(port, value, machine);
        if (!machine.take_quiet_access())
            return out8_refused(machine.card_offset(port), value, machine);
        machine.card_.select_voice(static_cast<uint8_t>(value));
    }
    static void port_out16(uint32_t port, uint32_t value, VirtualPc& machine) {
        if (static_cast<uint16_t>(port) != machine.dataLowPort_)
            return other_out16(port, value, machine);
        if (!machine.take_quiet_access())
            return out16_refused(machine.card_offset(port), value, machine);
        machine.card_.data_low_out16(static_cast<uint16_t>(value));
    }
    [[gnu::noinline]] static void other_out8(uint32_t port, uint32_t value, VirtualPc& machine) {
        const uint32_t off = machine.card_offset(port);
        if (!GusCard::handles_offset(off)) return out8_with_events(off, value, machine);
        if (!machine.take_quiet_access()) return out8_refused(off, value, machine);
        machine.card_.out8_at_other_than_dram(off, static_cast<uint8_t>(value));
    }
    [[gnu::noinline]] static void other_out16(uint32_t port, uint32_t value, VirtualPc& machine) {
        const uint32_t off = machine.card_offset(port);
        if (!GusCard::handles_offset(off)) return out16_with_events(off, value, machine);
        if (!machine.take_quiet_access()) return out16_refused(off, value, machine);
        machine.card_.out16_at(off, static_cast<uint16_t>(value));
    }
    // The byte reads while a song plays: mostly the data port's high byte (a poll of a
    // voice's control registers), and the DRAM port as a delay.
    static uint8_t port_in8(uint16_t port, VirtualPc& machine) {
        if (port == machine.dataHighPort_) {
            if (!machine.take_quiet_access())
                return in8_refused(machine.card_offset(port), machine);
            return machine.card_.data_high_in8();
        }
        if (port != machine.dramPort_) return other_in8(port, machine);
        if (!machine.take_quiet_access()) return in8_refused(machine.card_offset(port), machine);
        return machine.card_.chip().dram_read();
    }
    [[gnu::noinline]] static uint8_t other_in8(uint16_t port, VirtualPc& machine) {
        const uint32_t off = machine.card_offset(port);
        if (!GusCard::handles_offset(off)) return in8_with_events(off, machine);
        if (!machine.take_quiet_access()) return in8_refused(off, machine);
        return machine.card_.in8_at(off);
    }
    // A 16-bit read is mostly the data word of a 16-bit register.
    static uint16_t port_in16(uint16_t port, VirtualPc& machine) {
        if (port != machine.dataLowPort_) return other_in16(port, machine);
        if (!machine.take_quiet_access()) return in16_refused(machine.card_offset(port), machine);
        return machine.card_.in16_at(gf1::kDataLowPort);
    }
    [[gnu::noinline]] static uint16_t other_in16(uint16_t port, VirtualPc& machine) {
        const uint32_t off = machine.card_offset(port);
        if (!GusCard::handles_offset(off)) return in16_with_events(off, machine);
        if (!machine.take_quiet_access()) return in16_refused(off, machine);
        return machine.card_.in16_at(off);
    }
    // A card access the quiet way refused: taken quietly after all if only chip frames were
    // due (take_quiet_access_past_frames), otherwise with events.
    [[gnu::noinline]] static void out8_refused(uint32_t off, uint32_t value, VirtualPc& machine) {
        if (!machine.take_quiet_access_past_frames()) return out8_with_events(off, value, machine);
        machine.card_.out8_at(off, static_cast<uint8_t>(value));
    }
    [[gnu::noinline]] static void out16_refused(uint32_t off, uint32_t value, VirtualPc& machine) {
        if (!machine.take_quiet_access_past_frames()) return out16_with_events(off, value, machine);
        machine.card_.out16_at(off, static_cast<uint16_t>(value));
    }
    [[gnu::noinline]] static uint8_t in8_refused(uint32_t off, VirtualPc& machine) {
        if (!machine.take_quiet_access_past_frames()) return in8_with_events(off, machine);
        return machine.card_.in8_at(off);
    }
    [[gnu::noinline]] static uint16_t in16_refused(uint32_t off, VirtualPc& machine) {
        if (!machine.take_quiet_access_past_frames()) return in16_with_events(off, machine);
        return machine.card_.in16_at(off);
    }
    // The accesses with events (out of line: the quiet path keeps no registers for them),
    // also every access of a machine without a card.
    static void out8_with_events(uint32_t off, uint32_t value, VirtualPc& machine);
    static void out16_with_events(uint32_t off, uint32_t value, VirtualPc& machine);
    static uint8_t in8_with_events(uint32_t off, VirtualPc& machine);
    static uint16_t in16_with_events(uint32_t off, VirtualPc& machine);
    uint32_t save_interrupts() override;
    void disable_interrupts() override;
    void enable_interrupts() override;
    void restore_interrupts(uint32_t saved) override;
    HostFarPointer get_irq_handler(uint8_t irq) override;
    void set_irq_handler(uint8_t irq, HostFarPointer handler) override;
    void call_irq_handler(HostFarPointer handler) override;
    void print(const char* text) override;
    void real_mode_interrupt(uint8_t vector, HostRealModeRegs& regs) override;
    // Finishes the output (an error there turns the code into 1), restores the terminal and
    // ends the process with the code.
    [[noreturn]] void exit(uint8_t code) override;
    const char* environment() override { return environment_.c_str(); }

  private:
    // An access with events starts with no quiet counts (they are below zero after a
    // refused quiet access) and at the clock's count; after it, the hook sees it, time
    // passes by its cost and the quiet limit is worked out again.
    uint64_t start_access_with_events() {
        set_quiet_counts(0);
        return now();
    }
    void finish_access_with_events(bool write, uint8_t width, uint16_t port, uint16_t value,
                                   uint64_t time) {
        if (portHook_) portHook_(PortEvent{write, width, port, value, time});
        run_time(kAccessCost);
        update_quiet_limit();
    }
    // Lets `counts` pass. Mostly nothing happens on the way (no interrupt due, no timer
    // pulse, the chip's output not yet a slice behind): then the clock only moves.
    void run_time(uint64_t counts) {
        const uint64_t target = now() + counts;
        if ((interruptFlag_ && chips_.irq0_due()) || target >= chips_.next_pulse() ||
            target - renderedAt_ >= kRenderSlice) {
            run_time_through_events(target);
            return;
        }
        move_clock_before_pulse(counts);
    }
    void run_time_through_events(uint64_t target);
    // The clock moved by anything but a quiet access: the quiet counts left go down with it
    // (to none once the limit is passed, and the next access works it out again).
    void move_clock_before_pulse(uint64_t counts) {
        settle_clock();
        chips_.advance_before_pulse(counts);
        spend_quiet_counts(counts);
    }
    // For a settled clock (settle_clock).
    void spend_quiet_counts(uint64_t counts) {
        const auto spent = static_cast<int64_t>(counts);
        quietCounts_ = quietGiven_ = quietCounts_ > spent ? quietCounts_ - spent : 0;
    }
    // A quiet access only counts itself off quietCounts_; the clock is moved by them all at
    // once here, before anything else reads or moves the timer chips' clock or gives quiet
    // counts anew. A refused access (the counts below zero) has not moved it.
    void settle_clock() {
        const int64_t left = std::max<int64_t>(quietCounts_, 0);
        chips_.advance_before_pulse(static_cast<uint64_t>(quietGiven_ - left));
        quietCounts_ = quietGiven_ = left;
    }
    // Also forgets the count up to which only a chip frame can be due (quietOtherUntil_),
    // which update_quiet_limit works out.
    void set_quiet_counts(int64_t counts) {
        settle_clock();
        quietCounts_ = quietGiven_ = counts;
        quietOtherUntil_ = 0;
    }
    // A card access refused only because a chip frame fell due: the access ends before the
    // limit's other events, so the way with events would make the frames due at the
    // access's count, take the access and move the clock by it with nothing else due. This
    // does the same and leaves the limit that way would work out after it.
    [[gnu::noinline]] bool take_quiet_access_past_frames() {
        const uint64_t t = now();
        if (t + kAccessCost >= quietOtherUntil_) return false;
        timeline_.run_to(t);
        const uint64_t until = quiet_until(quietOtherUntil_);
        settle_clock();
        quietGiven_ = static_cast<int64_t>(until - t - 1);
        quietCounts_ = quietGiven_ - static_cast<int64_t>(kAccessCost);
        return true;
    }
    // The port's low 16 bits from the base (a write's port comes undefined above them).
    // Without a card, no offset is the card's.
    uint32_t card_offset(uint32_t port) const { return static_cast<uint16_t>(port) - cardBase_; }
    uint16_t port_at(uint32_t off) const { return static_cast<uint16_t>(off + cardBase_); }
    // True, with one access counted off, for a card access that needs nothing else:
    // no timer pulse, the output not a slice behind, no interrupt waiting, nobody watching
    // the ports, the voice count as the chip's frames were last made at, and no frame of the
    // chip due unless the chip is held in reset, all still ahead after it (quietCounts_).
    // A false leaves the count below zero (the clock as it was), for the access with events,
    // which begins by setting it to none. Each access counted off moves now() by its cost.
    static_assert(kAccessCost == 1, "a quiet access counts one off and moves the clock by one");
    bool take_quiet_access() {
        quietCounts_ -= static_cast<int64_t>(kAccessCost);
        return quietCounts_ >= 0;
    }
    // The count a quiet access must end before, given `other`, the count of the events other
    // than the chip's frames: a frame is the card's business at the count where an access
    // starts, so the access that ends at it is still quiet (none while the chip is held in
    // reset, whose frames fall due in bulk).
    uint64_t quiet_until(uint64_t other) const {
        if (card_.chip().held_in_reset()) return other;
        return std::min(other, timeline_.next_frame_at() + 1);
    }
    // Works out the quiet limit again, after anything that moved one of its events or
    // changed the interrupt flag. While the chip is held in reset (a driver's upload), its
    // frames change nothing but their count and are left to fall due in bulk at the next
    // event; the write that ends the reset catches them up first (Gf1Clock).
    void update_quiet_limit() {
        if (portHook_ || (interruptFlag_ && chips_.irq0_due()) || !timeline_.voices_unchanged()) {
            set_quiet_counts(0);
            return;
        }
        // A quiet access must end before a timer pulse or the end of the render slice: their
        // events come at the count the access ends at. A frame is the card's business at
        // the count where the access starts, so the access that ends at it is still quiet;
        // the next one, the first that could see the frame, is not.
        const uint64_t other = std::min(chips_.next_pulse(), renderedAt_ + kRenderSlice);
        const uint64_t until = quiet_until(other);
        const uint64_t t = now();
        set_quiet_counts(until > t + 1 ? static_cast<int64_t>(until - t - 1) : 0);
        quietOtherUntil_ = other;
    }
    // Gf1Clock: the chip's frames up to the access being made, before the voice count or the
    // reset changes; the next access then takes the full path, which starts the new rate or
    // the frames' own events again. A quiet access has moved the clock before the card takes
    // it; an access with events moves it afterwards.
    void catch_up() override {
        timeline_.run_to(now() - cardClockLead_);
        set_quiet_counts(0);
    }
    // Takes the interrupts that are due; inline because it runs after every port access.
    void deliver_due() {
        if (interruptFlag_ && chips_.irq0_due()) deliver_pending();
    }
    void deliver_pending();
    void run_handler(HostFarPointer handler);
    void render_to_now();
    void pace();
    [[noreturn]] void fail();
    void wait_for_key(HostRealModeRegs& regs);
    bool card_port(uint16_t port) const { return GusCard::handles_offset(card_offset(port)); }
    // Hands an access with events to the card, at the count the clock shows.
    template <typename Access>
    auto card_access_with_events(uint64_t t, Access access) {
        timeline_.run_to(t);
        cardClockLead_ = 0;
        const auto result = access();
        cardClockLead_ = kAccessCost;
        return result;
    }

    VirtualPcOptions options_;
    pc::TimerChips chips_;
    GusCard card_;
    std::unique_ptr<AudioSink> sink_;
    std::unique_ptr<AudioOut> audio_;
    ChipTimeline timeline_;
    Keyboard keyboard_;
    std::string environment_;
    std::string error_;
    bool finished_ = false;
    bool realTime_;
    bool held_ = false;
    uint64_t releasedAt_ = 0;  // the count at which the output started

    bool interruptFlag_ = true;
    HostFarPointer irqHandlers_[16];
    uint32_t depth_ = 0;
    uint64_t biosTicks_ = 0;
    uint64_t deliveries_ = 0;
    std::optional<uint8_t> peekedKey_;

    // The card's base port, or with no card one that puts every port out of its ranges.
    uint32_t cardBase_;
    // The upload's two ports as the program names them, compared before any decode (a
    // machine without a card takes every access with events and never compares them).
    uint16_t dramPort_;
    uint16_t dataLowPort_;
    // And the ports a playing driver uses most, compared the same way.
    uint16_t registerSelectPort_;
    uint16_t dataHighPort_;
    uint16_t voiceSelectPort_;
    // How far the clock is ahead of the access the card is taking (see catch_up).
    uint64_t cardClockLead_ = kAccessCost;
    uint64_t renderedAt_ = 0;
    // The counts the clock may still move by quiet card accesses before an event is due
    // (take_quiet_access); 0: the next access takes the way with events, which works it out.
    // quietGiven_: what it was when the clock was last settled.
    int64_t quietCounts_ = 0;
    int64_t quietGiven_ = 0;
    // The count of the next event other than a chip frame, as the quiet limit was worked
    // out (0: not worked out), for an access refused only for a frame.
    uint64_t quietOtherUntil_ = 0;
    std::chrono::steady_clock::time_point wallStart_;
    uint64_t wallStartCount_ = 0;
    bool wallStarted_ = false;

    std::function<void(uint32_t)> irqHook_;
    std::function<void(const PortEvent&)> portHook_;
};

}  // namespace kvt

#endif
