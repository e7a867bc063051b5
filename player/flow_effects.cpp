// flow_effects.cpp - position jump, pattern break, pattern loop, pattern delay and
// speed/tempo: the row handlers that choose where and how fast the song goes on.
#include "player/flow_effects.h"

namespace kvt {

namespace {
constexpr uint32_t kTickLengthDividend = 2983615;  // timer counts per tick at tempo 1
constexpr uint8_t kFirstTempo = 0x20;              // F 20..FF set the tempo, below the speed
}  // namespace

void position_jump_row(ChannelState&) {
    PlayerState& s = state();
    s.jumpOrder = s.eventParam;
    s.jumpRow = 0;
}

void pattern_break_row(ChannelState&) {
    PlayerState& s = state();
    // A pending jump (B or E6x on a lower channel) keeps its order; the break sets the row.
    if (s.jumpOrder == -1) s.jumpOrder = static_cast<int32_t>(s.orderPosition + 1);
    // Each nibble is a decimal digit used as it stands, so D FF means row 165.
    s.jumpRow = static_cast<uint32_t>((s.eventParam >> 4) * 10 + (s.eventParam & 0x0F));
}

void pattern_loop_row(ChannelState& channel) {
    PlayerState& s = state();
    const uint8_t count = s.eventParam;
    if (count == 0) {
        channel.loopRow = static_cast<uint8_t>(s.currentRow);
        return;
    }
    ++channel.loopCount;
    if (channel.loopCount <= count) {
        s.jumpRow = channel.loopRow;
        s.jumpOrder = static_cast<int32_t>(s.orderPosition);
    } else {
        // Played count + 1 times: a later E6x without a new E6 0 loops back to the next row.
        channel.loopCount = 0;
        channel.loopRow = static_cast<uint8_t>(s.currentRow + 1);
    }
}

void pattern_delay_row(ChannelState&) {
    // Set, not added: of two EEx on one row the higher channel's count is used.
    state().patternDelay = state().eventParam;
}

void set_speed_tempo_row(ChannelState&) {
    PlayerState& s = state();
    const uint8_t xx = s.eventParam;
    if (xx == 0) return;
    if (xx < kFirstTempo) {
        s.speed = xx;
    } else {
        s.tickLength = kTickLengthDividend / xx;
    }
}

}  // namespace kvt
