// sequencer.cpp - one song tick: the tick copies, the row timing with speed and pattern
// delay, the choice of the next row and order position, the reading of a packed row, and
// every channel's tick handlers and output.
#include "player/channel_output.h"
#include "player/channel_steps.h"
#include "player/image_reader.h"
#include "player/shared_access.h"
#include "player/song_setup.h"
#include "player/trigger.h"

namespace kvt {

namespace {

uint32_t channel_count() {
    return song().channelCount;
}

// Switches to jumpOrder at jumpRow: loop state, restart position, the pattern's row count,
// and the skip to the row.
void take_jump() {
    PlayerState& s = state();
    const ModuleHeaderCopy& h = song();
    const uint32_t target = static_cast<uint32_t>(s.jumpOrder);
    if (target != s.orderPosition) {
        // A jump within the order position (a pattern loop, or B to the order being played)
        // keeps the loop state.
        ChannelState* channels = work_area().channels;
        for (uint32_t c = 0; c < channel_count(); ++c) {
            channels[c].loopCount = 0;
            channels[c].loopRow = 0;
        }
    }
    // The song has no end: past the order list it goes on at the restart position.
    const uint32_t order = target < h.orderCount ? target : h.restartPosition;
    store_shared(s.orderPosition, order);
    s.jumpOrder = -1;

    const uint8_t* pattern = h.patternAddresses[h.orderList[order]];
    s.patternRows = pattern_row_count(pattern);
    const uint8_t* rows = pattern + 4;
    uint32_t row = s.jumpRow;
    // A target at or beyond the pattern's rows starts it at row 0, as the XM tracker does,
    // so the row skip never runs past the pattern's data.
    if (row >= s.patternRows) row = 0;
    store_shared(s.currentRow, row);
    s.rowPointer = skip_rows(rows, row);
    s.jumpRow = 0;
}

// The event fields of one channel's event, the trigger, then the row handlers.
void play_event(ChannelState& channel, const PackedEvent& event) {
    PlayerState& s = state();
    s.eventNote = event.note;
    s.eventInstrument = event.instrument;
    s.eventVolume = event.volume;
    s.eventEffect = event.effect;
    s.eventParam = event.param;
    s.delayedTrigger = 0;
    trigger_note(channel);
    run_row_handlers(channel);
}

void read_row() {
    PlayerState& s = state();
    const uint8_t* p = s.rowPointer;
    ChannelState* channels = work_area().channels;
    for (uint32_t c = 0; c < channel_count(); ++c) {
        ChannelState& channel = channels[c];
        s.eventNote = 0;
        s.eventInstrument = 0;
        s.eventVolume = 0;
        s.eventEffect = 0;
        s.eventParam = 0;
        channel.activeEffect = kNoActiveEffect;
        if (event_for_channel(p, c)) {
            PackedEvent event;
            p = read_event(p, event);
            play_event(channel, event);
        } else {
            // A row without an event for the channel ends its volume-column command, as an
            // event without a volume byte does: a volume-column slide belongs to its row.
            channel.activeVolumeCommand = 0;
        }
        // Only the row sets the handlers; arpeggio 000 may drop its own later, which leaves
        // the note on the safe side.
        ChannelMemos& memos = work_area().channelMemos[c];
        if (has_tick_handlers(channel)) {
            // A resting output is noted only for a channel without a tick handler.
            memos.tickHandlers = 1;
            memos.output.rests = 0;
        } else {
            memos.tickHandlers = 0;
        }
    }
    s.rowPointer = p + 1;  // the row's zero byte
}

// Counts the tick: whether a row is due, with speed and pattern delay.
bool row_due() {
    PlayerState& s = state();
    s.tickCounter = static_cast<uint8_t>(s.tickCounter + 1);
    if (s.tickCounter != s.speed) return false;
    s.tickCounter = 0;
    if (s.patternDelay != 0) {
        // The row is held: no row is read and rowTick stays 0 although tickCounter is 0.
        --s.patternDelay;
        return false;
    }
    return true;
}

// Chooses the next row and order position, then reads the row's events.
void read_next_row() {
    PlayerState& s = state();
    s.rowTick = 1;
    store_shared(s.currentRow, s.currentRow + 1);
    if (s.jumpOrder == -1) {
        if (s.currentRow >= s.patternRows) {
            s.jumpOrder = static_cast<int32_t>(s.orderPosition + 1);
            s.jumpRow = 0;
        }
    }
    if (s.jumpOrder != -1) take_jump();
    read_row();
}

// Every channel's tick handlers and output; with `CopyKept`, each channel's tick copies are
// taken first, in the same pass (a tick that reads no row has nothing else to do before).
template <bool CopyKept>
void run_channel_ticks(PlayerWorkArea& area, ChannelState* ch, const ChannelState* end) {
    // The setting is the same for every channel of a tick: no handler changes the voice count
    // or the pitch mode.
    const uint32_t setting = frequency_setting(area);
    if (area.frequencySetting != setting) refill_frequency_memos(area, setting);
    ChannelMemos* memos = area.channelMemos;
    // The master volume is read once for the tick; the global volume again after each tick
    // handler, which may have moved it.
    const uint8_t master = load_shared(area.state.masterVolume);
    uint32_t levels = output_setting(master, area.state.globalVolume);
    for (; ch != end; ++ch, ++memos) {
        if constexpr (CopyKept) {
            if (output_rests(*ch, memos->output, levels)) continue;
            copy_kept_values(*ch);
        }
        if (memos->tickHandlers != 0 && run_tick_handlers(*ch)) {
            levels = output_setting(master, area.state.globalVolume);
        }
        compute_channel_output(area, *ch, *memos, levels);
    }
}

}  // namespace

void sequencer_tick() {
    PlayerWorkArea& area = work_area();
    area.state.rowTick = 0;
    // The channel count is fixed while a song plays, so the end of the records is taken once.
    ChannelState* const channels = area.channels;
    const ChannelState* const end = channels + area.header.channelCount;
    if (row_due()) {
        // The row's events work on the tick copies: they are taken before it is read.
        for (ChannelState* ch = channels; ch != end; ++ch) copy_kept_values(*ch);
        read_next_row();
        run_channel_ticks<false>(area, channels, end);
    } else {
        run_channel_ticks<true>(area, channels, end);
    }
}

}  // namespace kvt
