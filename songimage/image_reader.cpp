// image_reader.cpp - unpacks a validated KVT module image into a Song.
#include "songimage/image_reader.h"

#include "player/module_image.h"
#include "songimage/facts_block.h"

namespace kvt {
namespace {

// Turns the bytes of an image back into a Song by following the offsets in its header. read_image
// copies the header fields, then hands the start of each pattern to read_pattern and of each
// instrument record to read_instrument, which reads its envelopes through read_envelope. None of
// them compares a position with the image's size, so the image must have passed find_image_fault
// first. The sample block is copied and, when flagged, delta-decoded in the copy; the image itself
// stays unchanged.
SongEnvelope read_envelope(const Envelope& env) {
    SongEnvelope out;
    out.points.clear();
    // end() is the index of the last point, not a count, hence <=: an end of 2 gives three points.
    for (uint32_t p = 0; p <= env.end(); ++p) {
        out.points.push_back({env.point(p).length(), env.point(p).value()});
    }
    out.sustain = env.sustain();
    out.loopStart = env.loopStart();
    out.loopEnd = env.loopEnd();
    return out;
}

SongInstrument read_instrument(const InstrumentRecord& rec) {
    SongInstrument ins;
    for (uint32_t n = 0; n < instrument::kNotes; ++n) ins.noteSample[n] = rec.noteSample(n);
    ins.fadeout = rec.fadeout();
    ins.autoVibratoType = rec.autoVibratoType();
    ins.autoVibratoSweep = rec.autoVibratoSweep();
    ins.autoVibratoDepth = rec.autoVibratoDepth();
    ins.autoVibratoRate = rec.autoVibratoRate();
    ins.volumeEnvelope = read_envelope(rec.volumeEnvelope());
    ins.panningEnvelope = read_envelope(rec.panningEnvelope());
    for (uint32_t s = 0; s < rec.sampleCount(); ++s) {
        const SampleRecord r = rec.sampleRecord(s);
        ins.samples.push_back({r.start(), r.loopStart(), r.end(), r.voiceMode(), r.volume(),
                               r.panning(), r.relativePitch()});
    }
    return ins;
}

SongPattern read_pattern(const uint8_t* at) {
    SongPattern pattern;
    pattern.rows.resize(read_le32(at));
    at += 4;
    for (auto& row : pattern.rows) {
        // The zero byte that ends a row is consumed by this test, so `at` already stands on the
        // next row.
        while (const uint8_t flag = *at++) {
            SongEvent e;
            e.channel = flag & kEventChannelMask;
            // The fields follow in a fixed order, and append_pattern must write the same one. A
            // flag with the note and effect bits is followed by four bytes: note, instrument,
            // effect, param. A field whose bit is clear stays nullopt, which differs from a stored
            // 0.
            if (flag & kEventNoteInstrument) {
                e.note = *at++;
                e.instrument = *at++;
            }
            if (flag & kEventVolume) e.volume = *at++;
            if (flag & kEventEffect) {
                e.effect = *at++;
                e.param = *at++;
            }
            row.push_back(e);
        }
    }
    return pattern;
}

}  // namespace

Song read_image(std::span<const uint8_t> image) {
    const ModuleHeader h{image.data()};
    Song song;
    song.restartPosition = h.restartPosition();
    song.channelCount = h.channelCount();
    song.initialSpeed = h.initialSpeed();
    song.initialTempo = h.initialTempo();
    song.flags = h.flags();
    song.minPeriod = h.minPeriod();
    song.maxPeriod = h.maxPeriod();
    for (uint32_t c = 0; c < header::kMaxChannels; ++c)
        song.channelPanning[c] = h.channelPanning(c);
    for (uint32_t i = 0; i < h.orderCount(); ++i) song.orders.push_back(h.order(i));

    // The pattern count is taken from the highest offset in use, so that pattern numbers keep
    // matching the order list: offsets for patterns 0 and 5 alone give six patterns, 1 to 4 of
    // them without rows.
    uint32_t patterns = 0;
    for (uint32_t p = 0; p < header::kMaxPatterns; ++p) {
        if (h.patternOffset(p) != 0) patterns = p + 1;
    }
    song.patterns.resize(patterns);
    for (uint32_t p = 0; p < patterns; ++p) {
        if (h.patternOffset(p) != 0)
            song.patterns[p] = read_pattern(image.data() + h.patternOffset(p));
    }
    for (uint32_t i = 0; i < h.instrumentCount(); ++i) {
        song.instruments.push_back(
            read_instrument(InstrumentRecord{image.data() + h.instrumentOffset(i)}));
    }

    song.sample8Count = h.sample8Count();
    song.sample16Count = h.sample16Count();
    const uint8_t* block = image.data() + h.sampleDataOffset();
    song.sampleData.assign(block, block + song.sample8Count + 2 * size_t{song.sample16Count});
    // Each value is the sum of the differences so far, wrapping at the type's width: the bytes 10,
    // 5, 250 become 10, 15, 9. The words have a sum of their own that starts again at 0.
    if (song.flags & kFlagDeltaSamples) {
        uint8_t sum8 = 0;
        for (uint32_t i = 0; i < song.sample8Count; ++i) {
            sum8 = static_cast<uint8_t>(sum8 + song.sampleData[i]);
            song.sampleData[i] = sum8;
        }
        uint16_t sum16 = 0;
        for (uint32_t i = 0; i < song.sample16Count; ++i) {
            uint8_t* p = &song.sampleData[song.sample8Count + 2 * size_t{i}];
            sum16 = static_cast<uint16_t>(sum16 + read_le16(p));
            write_le16(p, sum16);
        }
    }
    song.facts = read_facts(image);
    return song;
}

}  // namespace kvt
