// xm_builder.cpp - the XM file layout, written out field by field.
#include "tests/xm/xm_builder.h"

#include <tuple>

namespace kvt::test {
namespace {

// Turns the spec structs into the bytes of an XM file, so that tests control each header field,
// even ones that contradict the data. build_xm() writes the song header and then calls
// put_pattern() and put_instrument() in the order the version asks for; both append to one growing
// byte vector through little-endian helpers. pattern_with() prepares the cells that pack_cell()
// later compresses. Since nothing is written out of sequence, the order of the calls is the file
// layout.
void u8(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(static_cast<uint8_t>(v));
}
void u16(std::vector<uint8_t>& o, uint32_t v) {
    u8(o, v);
    u8(o, v >> 8);
}
void u32(std::vector<uint8_t>& o, uint32_t v) {
    u16(o, v);
    u16(o, v >> 16);
}
// Fills a field of exactly n bytes: shorter strings are followed by zeros, longer ones are cut,
// and no terminator is added when the string fills the field.
void text(std::vector<uint8_t>& o, const std::string& s, size_t n) {
    for (size_t i = 0; i < n; ++i) u8(o, i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

void put_pattern(std::vector<uint8_t>& o, const XmPatternSpec& p, uint16_t version) {
    // Ready-made packed bytes take precedence over the cells, which lets a test supply data that
    // pack_cell() would not produce.
    std::vector<uint8_t> packed = p.packed;
    if (packed.empty()) {
        for (const XmCell& c : p.cells) pack_cell(packed, c);
    }
    // The padding below counts from here, so a headerLength larger than the fields written adds
    // zeros before the packed data.
    const size_t start = o.size();
    u32(o, p.headerLength);
    u8(o, 0);
    if (version == 0x0102) {
        // This version has one byte for the row count and stores it less 1, so 64 rows are written
        // as 63 and 256 still fits.
        u8(o, p.rows - 1u);
    } else {
        u16(o, p.rows);
    }
    u16(o, static_cast<uint32_t>(packed.size()));
    while (o.size() < start + p.headerLength) u8(o, 0);
    o.insert(o.end(), packed.begin(), packed.end());
}

// Writes all twelve slots of position and value, 48 bytes, whatever the number of points, because
// the fields after them have fixed places.
void put_envelope_points(std::vector<uint8_t>& h, const XmEnvelopeSpec& e) {
    for (size_t i = 0; i < 12; ++i) {
        u16(h, i < e.points.size() ? e.points[i].first : 0);
        u16(h, i < e.points.size() ? e.points[i].second : 0);
    }
}

std::vector<uint8_t> sample_data(const XmSampleSpec& s) {
    std::vector<uint8_t> d;
    const size_t halves = s.stereo ? 2 : 1;
    const size_t n = s.values.size() / halves;
    for (size_t h = 0; h < halves; ++h) {
        // Values are stored as differences, and each stereo channel starts again from 0: 10, 20,
        // 30 becomes 10, 10, 10. The cast wraps, so a step from 127 to -128 is stored as 1 and
        // adds back up correctly.
        int32_t prev = 0;
        for (size_t i = 0; i < n; ++i) {
            const int32_t v = s.values[h * n + i];
            if (s.sixteenBit) {
                u16(d, static_cast<uint16_t>(v - prev));
            } else {
                u8(d, static_cast<uint8_t>(v - prev));
            }
            prev = v;
        }
    }
    return d;
}

// With with_data set, the sample data follows the sample headers and data_later may be null;
// otherwise the data is appended to *data_later, which must then exist.
void put_instrument(std::vector<uint8_t>& o, const XmInstrumentSpec& ins, bool with_data,
                    std::vector<uint8_t>* data_later) {
    std::vector<uint8_t> h;
    u32(h, ins.headerSize);
    text(h, "instrument", 22);
    u8(h, 0);
    u16(h, static_cast<uint32_t>(ins.samples.size()));
    u32(h, 40);
    for (size_t n = 0; n < 96; ++n) u8(h, ins.noteSample[n]);
    put_envelope_points(h, ins.volume);
    put_envelope_points(h, ins.panning);
    u8(h, static_cast<uint32_t>(ins.volume.points.size()));
    u8(h, static_cast<uint32_t>(ins.panning.points.size()));
    u8(h, ins.volume.sustain);
    u8(h, ins.volume.loopStart);
    u8(h, ins.volume.loopEnd);
    u8(h, ins.panning.sustain);
    u8(h, ins.panning.loopStart);
    u8(h, ins.panning.loopEnd);
    u8(h, ins.volume.type);
    u8(h, ins.panning.type);
    u8(h, ins.vibratoType);
    u8(h, ins.vibratoSweep);
    u8(h, ins.vibratoDepth);
    u8(h, ins.vibratoRate);
    u16(h, ins.fadeout);
    u8(h, 0);
    u8(h, 0);
    u16(h, 0);
    u16(h, 0);
    u8(h, ins.mute);
    while (h.size() < 263) u8(h, 0);
    // A size of 0 stays in the size field while the usual 263 bytes are written. Other sizes cut
    // the header or extend it with zeros, and the sample headers follow directly.
    const uint32_t size = ins.headerSize == 0 ? 263 : ins.headerSize;
    h.resize(size, 0);
    o.insert(o.end(), h.begin(), h.end());
    // Collected apart from the headers because all sample headers of an instrument come before the
    // first byte of its data.
    std::vector<uint8_t> data;
    for (const XmSampleSpec& s : ins.samples) {
        // The spec counts loop points in values but the file counts bytes, so a 16-bit loop start
        // of 100 is written as 200.
        const uint32_t unit = (s.sixteenBit ? 2 : 1) * (s.stereo ? 2 : 1);
        std::vector<uint8_t> d = sample_data(s);
        d.insert(d.end(), s.extraBytes.begin(), s.extraBytes.end());
        uint32_t length = static_cast<uint32_t>(d.size());
        const bool adpcm = !s.adpcmTable.empty();
        if (adpcm) {
            d.assign(s.adpcmTable.begin(), s.adpcmTable.end());
            for (size_t i = 0; i < s.adpcmNibbles.size(); i += 2) {
                // The first value goes into the low nibble: 12, 12, 8, 0, 15 packs to 0xCC, 0x08,
                // 0x0F, with 0 filling the missing partner.
                const uint8_t high = i + 1 < s.adpcmNibbles.size() ? s.adpcmNibbles[i + 1] : 0;
                d.push_back(static_cast<uint8_t>(s.adpcmNibbles[i] | (high << 4)));
            }
            // The length field counts decoded values here and not stored bytes: 5 nibbles give 5,
            // though 16 + 3 bytes follow.
            length = static_cast<uint32_t>(s.adpcmNibbles.size());
        }
        u32(o, s.byteLengthOverride >= 0 ? static_cast<uint32_t>(s.byteLengthOverride) : length);
        u32(o, s.loopStart * unit);
        u32(o, s.loopLength * unit);
        u8(o, s.volume);
        u8(o, static_cast<uint8_t>(s.finetune));
        u8(o, s.loopBits | (s.sixteenBit ? 0x10 : 0) | (s.stereo ? 0x20 : 0));
        u8(o, s.panning);
        u8(o, static_cast<uint8_t>(s.relativeNote));
        u8(o, adpcm ? 0xAD : 0);
        text(o, "sample", 22);
        data.insert(data.end(), d.begin(), d.end());
    }
    if (with_data) {
        o.insert(o.end(), data.begin(), data.end());
    } else {
        data_later->insert(data_later->end(), data.begin(), data.end());
    }
}

}  // namespace

// Fields that are 0 are left out and the flag byte tells which ones follow. An empty cell is the
// single byte 0x80; note 49 with instrument 1 becomes 0x83, 49, 1.
void pack_cell(std::vector<uint8_t>& out, const XmCell& c) {
    uint8_t flag = 0x80;
    if (c.note) flag |= 0x01;
    if (c.instrument) flag |= 0x02;
    if (c.volume) flag |= 0x04;
    if (c.effect) flag |= 0x08;
    if (c.param) flag |= 0x10;
    out.push_back(flag);
    if (c.note) out.push_back(c.note);
    if (c.instrument) out.push_back(c.instrument);
    if (c.volume) out.push_back(c.volume);
    if (c.effect) out.push_back(c.effect);
    if (c.param) out.push_back(c.param);
}

// Cells are stored row by row, so row 1, channel 39 of 40 is index 79. Rows and channels given in
// `cells` must lie within the pattern; if a place is named twice, the later cell wins.
XmPatternSpec pattern_with(uint16_t rows, uint16_t channels,
                           const std::vector<std::tuple<uint16_t, uint16_t, XmCell>>& cells) {
    XmPatternSpec p;
    p.rows = rows;
    p.cells.assign(size_t{rows} * channels, XmCell{});
    for (const auto& [r, c, cell] : cells) p.cells[size_t{r} * channels + c] = cell;
    return p;
}

std::vector<uint8_t> build_xm(const XmSpec& spec) {
    std::vector<uint8_t> o;
    text(o, "Extended Module: ", 17);
    text(o, "test song", 20);
    u8(o, 0x1A);
    text(o, "FastTracker v2.00", 20);
    u16(o, spec.version);
    u32(o, spec.headerSize);
    u16(o, spec.songLengthOverride >= 0 ? static_cast<uint32_t>(spec.songLengthOverride)
                                        : static_cast<uint32_t>(spec.orders.size()));
    u16(o, spec.restart);
    u16(o, spec.channels);
    u16(o, static_cast<uint32_t>(spec.patterns.size()));
    u16(o, spec.instrumentCountOverride >= 0 ? static_cast<uint32_t>(spec.instrumentCountOverride)
                                             : static_cast<uint32_t>(spec.instruments.size()));
    u16(o, spec.flags);
    u16(o, spec.speed);
    u16(o, spec.bpm);
    // headerSize includes its own 4 bytes and the eight 16-bit fields after it, 20 in all, and the
    // rest is the order table. It must be at least 20 for the subtraction to hold.
    const size_t order_bytes = spec.headerSize - 20;
    for (size_t i = 0; i < order_bytes; ++i) u8(o, i < spec.orders.size() ? spec.orders[i] : 0);
    if (spec.version == 0x0104) {
        for (const XmPatternSpec& p : spec.patterns) put_pattern(o, p, spec.version);
        for (const XmInstrumentSpec& ins : spec.instruments) put_instrument(o, ins, true, nullptr);
    } else {
        // Older layouts keep the sample data of all instruments until after the patterns, so it is
        // gathered here in instrument order and appended last.
        std::vector<uint8_t> data;
        for (const XmInstrumentSpec& ins : spec.instruments) put_instrument(o, ins, false, &data);
        for (const XmPatternSpec& p : spec.patterns) put_pattern(o, p, spec.version);
        o.insert(o.end(), data.begin(), data.end());
    }
    o.insert(o.end(), spec.trailing.begin(), spec.trailing.end());
    return o;
}

}  // namespace kvt::test
