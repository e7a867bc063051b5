// image_reader.cpp - packed rows and events, and resolving an instrument's sample.
#include "player/image_reader.h"

namespace kvt {

// The flag alone decides the length: 0xA3 is channel 3 with note, instrument, effect and
// parameter, 5 bytes in all. A zero flag would be consumed as an empty event, so callers test for
// the row end first.
const uint8_t* read_event(const uint8_t* p, PackedEvent& event) {
    const uint8_t flag = *p++;
    event = PackedEvent{0, 0, 0, 0, 0};
    if (flag & kEventNoteInstrument) {
        event.note = *p++;
        event.instrument = *p++;
    }
    if (flag & kEventVolume) event.volume = *p++;
    if (flag & kEventEffect) {
        event.effect = *p++;
        event.param = *p++;
    }
    return p;
}

const uint8_t* skip_rows(const uint8_t* p, uint32_t rows) {
    while (rows != 0) {
        const uint8_t flag = *p++;
        if (flag == 0) {
            --rows;
            continue;
        }
        // Field bytes may themselves be 0, so they are stepped over by the same sizes read_event
        // uses, never scanned for a row end.
        if (flag & kEventNoteInstrument) p += 2;
        if (flag & kEventVolume) p += 1;
        if (flag & kEventEffect) p += 2;
    }
    return p;
}

bool resolve_sample(InstrumentRecord instrument, uint32_t n, SampleRecord& out) {
    const uint32_t index = instrument.noteSample(n);
    if (index >= instrument.sampleCount()) return false;
    out = instrument.sampleRecord(index);
    return true;
}

}  // namespace kvt
