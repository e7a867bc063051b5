// image_reader.h - walking the module image while the song plays: packed rows and events,
// and the sample that an instrument plays for a note.
#ifndef KVT_PLAYER_IMAGE_READER_H
#define KVT_PLAYER_IMAGE_READER_H

#include <stdint.h>

#include "player/module_image.h"

namespace kvt {

// The fields of one packed event; an absent field reads as 0.
struct PackedEvent {
    uint8_t note;
    uint8_t instrument;
    uint8_t volume;
    uint8_t effect;
    uint8_t param;
};

// True when the byte at `p` starts an event for `channel` (a zero byte ends the row).
inline bool event_for_channel(const uint8_t* p, uint32_t channel) {
    return *p != 0 && (*p & kEventChannelMask) == channel;
}

// Consumes the flag byte at `p` and the fields it announces (note and instrument, volume,
// effect and parameter, in that order) into `event`. Returns the position after the event.
const uint8_t* read_event(const uint8_t* p, PackedEvent& event);

// Skips `rows` packed rows starting at `p` by counting their zero bytes, without playing
// them and without consulting the row count. Returns the start of the row after them.
const uint8_t* skip_rows(const uint8_t* p, uint32_t rows);

// The row count at the start of a packed pattern; its first row follows at pattern + 4.
inline uint32_t pattern_row_count(const uint8_t* pattern) {
    return read_le32(pattern);
}

// The sample that note index n (0..95) of the instrument record plays. Gives false, and
// leaves `out` alone, when noteSample maps the note to an index at or above sampleCount.
bool resolve_sample(InstrumentRecord instrument, uint32_t n, SampleRecord& out);

}  // namespace kvt

#endif
