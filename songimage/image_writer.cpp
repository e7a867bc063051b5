// image_writer.cpp - packs a Song into a KVT module image.
#include "songimage/image_writer.h"

#include <algorithm>
#include <cstddef>

#include "player/module_image.h"
#include "songimage/facts_block.h"

namespace kvt {
namespace {

// Builds an image front to back in one growing byte vector, with build_image as the shared body of
// both write_image functions. It fills the header, then appends the instrument records, the
// patterns, the sample block and the facts, and stores each record's or pattern's offset in the
// header just before appending it. The sample block is written, padded and then delta-encoded, in
// that order, and its counts go into the header last because the padding changes them.
// put_envelope and pack_instrument fill zeroed records, so what they don't write stays 0.
void put_envelope(uint8_t* record, uint32_t base, const SongEnvelope& env) {
    // The record stores the index of the last point, so three points give 2. An envelope without
    // points also gives 0, which reads back as a single point of length 0 and value 0.
    record[base + 0] = static_cast<uint8_t>(env.points.empty() ? 0 : env.points.size() - 1);
    record[base + 1] = env.sustain;
    record[base + 2] = env.loopStart;
    record[base + 3] = env.loopEnd;
    // The second bound keeps a longer list from writing past the room the record has for points.
    for (size_t i = 0; i < env.points.size() && i < instrument::kEnvelopePoints; ++i) {
        uint8_t* p = record + base + 4 + i * envelope_point::kSize;
        write_le16(p + envelope_point::length, env.points[i].length);
        write_le16(p + envelope_point::value, env.points[i].value);
    }
}

std::vector<uint8_t> pack_instrument(const SongInstrument& ins) {
    // The sample records follow the fixed part directly, so the record's size depends on the
    // sample count: two samples add 2 * sample::kSize bytes.
    std::vector<uint8_t> rec(instrument::kFixedSize + sample::kSize * ins.samples.size(), 0);
    write_le32(&rec[instrument::sampleCount], static_cast<uint32_t>(ins.samples.size()));
    for (uint32_t n = 0; n < instrument::kNotes; ++n)
        rec[instrument::noteSample + n] = ins.noteSample[n];
    write_le16(&rec[instrument::fadeout], ins.fadeout);
    rec[instrument::autoVibratoType] = ins.autoVibratoType;
    rec[instrument::autoVibratoSweep] = ins.autoVibratoSweep;
    rec[instrument::autoVibratoDepth] = ins.autoVibratoDepth;
    rec[instrument::autoVibratoRate] = ins.autoVibratoRate;
    put_envelope(rec.data(), instrument::volEnvEnd, ins.volumeEnvelope);
    put_envelope(rec.data(), instrument::panEnvEnd, ins.panningEnvelope);
    for (size_t i = 0; i < ins.samples.size(); ++i) {
        const SongSample& s = ins.samples[i];
        uint8_t* p = &rec[instrument::samples + i * sample::kSize];
        write_le24(p + sample::start, s.start);
        write_le24(p + sample::loopStart, s.loopStart);
        write_le24(p + sample::end, s.end);
        p[sample::voiceMode] = s.voiceMode;
        p[sample::volume] = s.volume;
        p[sample::panning] = s.panning;
        // The cast keeps the two's complement bits of a negative pitch: -1 is stored as 0xFFFF.
        write_le16(p + sample::relativePitch, static_cast<uint16_t>(s.relativePitch));
    }
    return rec;
}

// The most bytes a packed pattern takes: its row count, each row's end and six bytes an event.
size_t packed_bound(const SongPattern& pattern) {
    size_t most = 4 + pattern.rows.size();
    // Six bytes are the flag, note, instrument, volume, effect and param of an event that has
    // everything. A pattern of 64 rows with 10 events is thus bounded by 4 + 64 + 60 = 128 bytes.
    // append_pattern writes without further size checks, so a new event field must be counted here
    // too.
    for (const auto& row : pattern.rows) most += 6 * row.size();
    return most;
}

// Appends the packed pattern to `out`. The room is made once and the bytes written through a
// pointer: a large song's patterns are a few hundred thousand bytes.
template <typename Bytes>
void append_pattern(const SongPattern& pattern, Bytes& out) {
    const size_t start = out.size();
    out.resize(start + packed_bound(pattern));
    // The pointer is taken after the resize, which may have moved the bytes.
    uint8_t* q = out.data() + start;
    write_le32(q, static_cast<uint32_t>(pattern.rows.size()));
    q += 4;
    for (const auto& row : pattern.rows) {
        for (const SongEvent& e : row) {
            // An event that announces nothing on channel 0 would be a flag byte of 0, which
            // ends the row. It changes nothing on the channel that a missing event would not
            // change, so it is left out.
            if (e.channel == 0 && !e.note && !e.volume && !e.effect) continue;
            // On a channel other than 0, an event without any field still leaves a nonzero flag
            // byte, so it is kept and cannot be taken for the row's end. A volume alone on channel
            // 2 gives 0x42 and then the volume byte.
            uint8_t flag = static_cast<uint8_t>(e.channel & kEventChannelMask);
            if (e.note) flag |= kEventNoteInstrument;
            if (e.volume) flag |= kEventVolume;
            if (e.effect) flag |= kEventEffect;
            *q++ = flag;
            // The instrument byte has no flag bit of its own: without a note, e.instrument is not
            // stored.
            if (e.note) {
                *q++ = *e.note;
                *q++ = e.instrument;
            }
            if (e.volume) *q++ = *e.volume;
            if (e.effect) {
                *q++ = *e.effect;
                *q++ = e.param;
            }
        }
        *q++ = 0;
    }
    // Cuts the vector back from the bound to the bytes really written, so that the next
    // image.size() is the true offset of what follows.
    out.resize(static_cast<size_t>(q - out.data()));
}

template <typename Bytes>
Bytes build_image(const Song& song, const SampleBlockWriter& write_samples) {
    // The image's room is made once, for the most it can take: a large song's image is
    // megabytes, and every time a growing vector moves, it copies all of it.
    const std::vector<uint8_t> facts = pack_facts(song.facts);
    uint32_t count8 = song.sample8Count;
    uint32_t count16 = song.sample16Count;
    // This is the size before padding, and the byte count that write_samples is given.
    const size_t stated = count8 + 2u * count16;
    size_t most = header::kSize + stated + 16 + facts.size();
    for (const SongInstrument& ins : song.instruments)
        most += instrument::kFixedSize + sample::kSize * ins.samples.size();
    // Each pattern is counted at its bound because append_pattern first grows the image by that
    // much and trims it afterwards.
    for (const SongPattern& pattern : song.patterns) most += packed_bound(pattern);
    Bytes image(header::kSize, 0);
    image.reserve(most);
    // Taken after the reserve, which may move the storage, and used only until the first record is
    // appended. Later header writes index `image` afresh, so they don't depend on the storage
    // staying in place.
    uint8_t* h = image.data();
    h[0] = 'K';
    h[1] = 'V';
    h[2] = 'T';
    h[3] = 0;
    write_le32(h + header::orderCount, static_cast<uint32_t>(song.orders.size()));
    write_le32(h + header::restartPosition, song.restartPosition);
    write_le32(h + header::channelCount, song.channelCount);
    write_le32(h + header::patternCount, static_cast<uint32_t>(song.patterns.size()));
    write_le32(h + header::instrumentCount, static_cast<uint32_t>(song.instruments.size()));
    h[header::initialSpeed] = song.initialSpeed;
    h[header::initialTempo] = song.initialTempo;
    h[header::flags] = song.flags;
    // The pitch limits are signed; the cast stores their bits unchanged.
    write_le32(h + header::minPeriod, static_cast<uint32_t>(song.minPeriod));
    write_le32(h + header::maxPeriod, static_cast<uint32_t>(song.maxPeriod));
    for (uint32_t c = 0; c < header::kMaxChannels; ++c)
        h[header::channelPanning + c] = song.channelPanning[c];
    // The bound keeps a longer list inside the header's table. The order count above is the list's
    // full size, and find_image_fault refuses it when it exceeds the table.
    for (size_t i = 0; i < song.orders.size() && i < header::kMaxOrders; ++i)
        h[header::orderList + i] = song.orders[i];

    for (size_t i = 0; i < song.instruments.size() && i < header::kMaxInstruments; ++i) {
        // image.size() is where the record is about to start, so the offset must be stored before
        // the insert. Table entries past the last instrument keep the 0 from the cleared header.
        write_le32(&image[header::instrumentOffsets + 4 * i], static_cast<uint32_t>(image.size()));
        std::vector<uint8_t> rec = pack_instrument(song.instruments[i]);
        image.insert(image.end(), rec.begin(), rec.end());
    }
    for (size_t i = 0; i < song.patterns.size() && i < header::kMaxPatterns; ++i) {
        write_le32(&image[header::patternOffsets + 4 * i], static_cast<uint32_t>(image.size()));
        append_pattern(song.patterns[i], image);
    }

    // Sample data, padded to whole 16-byte units of the upload.
    const size_t start = image.size();
    // The explicit 0 matters for ImageBytes, whose allocator leaves the bytes of a plain resize
    // uncleared, while SampleBlockWriter is promised a zeroed block.
    image.resize(start + stated, 0);
    write_samples(image.data() + start, stated);
    while ((image.size() - start) % 16 != 0) {
        if (count16 != 0) {
            image.push_back(0);
            image.push_back(0);
            ++count16;
        } else {
            image.push_back(0);
            ++count8;
        }
    }
    // Fetched again, since the padding was appended after the pointer given to write_samples was
    // taken.
    uint8_t* block = image.data() + start;
    // Encoding comes after padding because the decoder runs over the padded counts and expects
    // differences there as well. The bytes 10, 15, 9 become 10, 5, 250, and a padding zero after
    // them becomes 247, which wraps back to 0 when added to 9.
    if (song.flags & kFlagDeltaSamples) {
        uint8_t prev8 = 0;
        for (uint32_t i = 0; i < count8; ++i) {
            // The original value is kept before it is overwritten: the next difference is against
            // the sample, not against the stored difference.
            const uint8_t v = block[i];
            block[i] = static_cast<uint8_t>(v - prev8);
            prev8 = v;
        }
        uint16_t prev16 = 0;
        for (uint32_t i = 0; i < count16; ++i) {
            uint8_t* p = &block[count8 + 2 * i];
            const uint16_t v = read_le16(p);
            write_le16(p, static_cast<uint16_t>(v - prev16));
            prev16 = v;
        }
    }
    write_le32(&image[header::sampleDataOffset], static_cast<uint32_t>(start));
    write_le32(&image[header::sample8Count], count8);
    write_le32(&image[header::sample16Count], count16);
    // The facts are appended after the counts are settled and belong to none of them, so the
    // sample block ends where they begin.
    image.insert(image.end(), facts.begin(), facts.end());
    return image;
}

}  // namespace

std::vector<uint8_t> pack_pattern(const SongPattern& pattern) {
    std::vector<uint8_t> out;
    append_pattern(pattern, out);
    return out;
}

std::vector<uint8_t> write_image(const Song& song) {
    return build_image<std::vector<uint8_t>>(song, [&song](uint8_t* block, size_t bytes) {
        // Copies no more than either side holds: when sampleData is shorter than its counts state,
        // the rest of the block stays zero, and bytes beyond the counts are dropped.
        std::copy_n(song.sampleData.begin(), std::min(bytes, song.sampleData.size()), block);
    });
}

ImageBytes write_image(const Song& song, const SampleBlockWriter& write_samples) {
    return build_image<ImageBytes>(song, write_samples);
}

}  // namespace kvt
