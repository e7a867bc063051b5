// invariants.cpp - the player's state between interrupts, checked.
#include "player/hosted/invariants.h"

#include <array>
#include <cstring>

#include "player/work_area.h"

namespace kvt::inspect {
namespace {

std::string channel_says(uint32_t c, const char* what, uint32_t value) {
    return "channel " + std::to_string(c) + ": " + what + " " + std::to_string(value);
}

}  // namespace

// Has to run after player_init, which zeroes the work area and would wipe the paint.
void paint_interrupt_stack() {
    for (uint8_t& b : work_area().interruptStack) b = kStackPaint;
}

uint32_t untouched_stack_bytes() {
    const PlayerWorkArea& area = work_area();
    // The region is whole after nearly every interrupt: one comparison of the block says so,
    // and only a region that was written is counted byte by byte.
    static const auto painted = [] {
        std::array<uint8_t, kInterruptStackSize> block;
        block.fill(kStackPaint);
        return block;
    }();
    if (std::memcmp(area.interruptStack, painted.data(), kInterruptStackSize) == 0) {
        return kInterruptStackSize;
    }
    uint32_t n = 0;
    while (n < kInterruptStackSize && area.interruptStack[n] == kStackPaint) ++n;
    return n;
}

// The first breach found returns at once, so a state that breaks several rules reports only the
// earliest in the order below.
std::optional<std::string> find_invariant_breach(std::span<const uint8_t> image,
                                                 bool stack_in_use) {
    const PlayerWorkArea& area = work_area();
    const PlayerState& s = area.state;
    const ModuleHeaderCopy& h = area.header;
    if (s.inTick != 0)
        return "a tick is still in progress after the interrupt (inTick " +
               std::to_string(s.inTick) + ")";
    if (s.masterVolume > 64)
        return "master volume " + std::to_string(s.masterVolume) + " is above 64";
    if (s.globalVolume > 64)
        return "global volume " + std::to_string(s.globalVolume) + " is above 64";
    if (s.activeVoices > 32) return "active voices " + std::to_string(s.activeVoices) + " above 32";
    // A start position at or beyond the order count stands until the first row is read, with
    // the switch to the restart position pending.
    if (s.orderPosition >= h.orderCount && s.jumpOrder == -1) {
        return "order position " + std::to_string(s.orderPosition) +
               " is not below the order count " + std::to_string(h.orderCount);
    }
    // player_init leaves patternRows at 0; without the first test, row 0 would count as a breach
    // against 0 rows.
    if (s.patternRows != 0 && s.currentRow >= s.patternRows) {
        return "row " + std::to_string(s.currentRow) + " is not below the pattern's " +
               std::to_string(s.patternRows) + " rows";
    }
    // Compared as integers, because ordering pointers that may belong to different blocks is not
    // defined by the language. A null reader passes, and so does one exactly at the end of the
    // image, where it may stand after consuming the last byte.
    const auto reader = reinterpret_cast<uintptr_t>(s.rowPointer);
    const auto first = reinterpret_cast<uintptr_t>(image.data());
    if (reader != 0 && (reader < first || reader > first + image.size())) {
        return "the row reader points outside the image";
    }
    // channelCount comes from the image header, so the second bound keeps the index inside the
    // channel array whatever the header says.
    for (uint32_t c = 0; c < h.channelCount && c < kChannelRecords; ++c) {
        const ChannelState& ch = area.channels[c];
        if (ch.volume > 64) return channel_says(c, "volume", ch.volume);
        if (ch.tickVolume > 128) return channel_says(c, "tick volume", ch.tickVolume);
        if (ch.gusPan > 15) return channel_says(c, "pan position", ch.gusPan);
        // The table's last entry serves as the ceiling, which relies on no earlier entry being
        // larger.
        if (ch.gusVolume > area.volumeTable[kVolumeTableEntries - 1]) {
            return channel_says(c, "card volume", ch.gusVolume);
        }
    }
    // With stack_in_use set, ticks overwrite the paint legitimately, so the region is not
    // examined.
    if (!stack_in_use && untouched_stack_bytes() != kInterruptStackSize) {
        return "the interrupt stack region was written at byte " +
               std::to_string(untouched_stack_bytes());
    }
    return std::nullopt;
}

}  // namespace kvt::inspect
