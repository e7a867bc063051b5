// xm_reader.cpp - the XM layout: header, patterns, instruments, sample headers and data.
#include "xm/xm_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "xm/delta_sums.h"

namespace kvt::xm {
namespace {

constexpr char kSignature[] = "Extended Module: ";
constexpr uint32_t kSignatureLength = 17;
constexpr uint32_t kInstrumentHeaderSize = 263;  // what FT2 writes; 0 in a file means this
constexpr uint32_t kSampleHeaderSize = 40;       // always, whatever the instrument says
constexpr uint32_t kMaxSamplesKept = 16;
constexpr uint32_t kMaxChannelsRead = 127;

std::string hex4(uint32_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", v);
    return text;
}

// Bounds-checked little-endian reads; a read past the end gives zeros.
class Bytes {
  public:
    explicit Bytes(std::span<const uint8_t> data) : data_(data) {}
    size_t size() const { return data_.size(); }
    bool has(uint64_t at, uint64_t n) const { return at <= data_.size() && n <= data_.size() - at; }
    uint8_t u8(uint64_t at) const { return at < data_.size() ? data_[at] : 0; }
    // The bytes from `at` on, at most n of them: fewer where the file ends first.
    std::span<const uint8_t> bytes(uint64_t at, uint64_t n) const {
        if (at >= data_.size()) return {};
        return data_.subspan(static_cast<size_t>(at),
                             static_cast<size_t>(std::min<uint64_t>(n, data_.size() - at)));
    }
    uint16_t u16(uint64_t at) const { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); }
    uint32_t u32(uint64_t at) const { return u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16); }
    std::string text(uint64_t at, uint32_t n) const {
        std::string s;
        for (uint32_t i = 0; i < n; ++i) {
            const char c = static_cast<char>(u8(at + i));
            s.push_back(c >= 32 && c < 127 ? c : ' ');
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

  private:
    std::span<const uint8_t> data_;
};

void read_pattern(const Bytes& f, uint64_t& at, uint32_t index, uint16_t version, uint32_t channels,
                  Pattern& out, Warnings& warnings) {
    const std::string where = "pattern " + std::to_string(index);
    if (!f.has(at, version == 0x0102 ? 8 : 9)) {
        throw Error("truncated: " + where + " header lies past the end of the file");
    }
    const uint32_t header_length = f.u32(at);
    uint32_t rows = 0;
    uint32_t packed = 0;
    if (version == 0x0102) {
        rows = f.u8(at + 5) + 1u;
        packed = f.u16(at + 6);
    } else {
        rows = f.u16(at + 5);
        packed = f.u16(at + 7);
    }
    out.storedRows = rows;
    out.channels = channels;
    if (rows == 0) rows = 64;
    if (rows > 256) {
        // The tracker plays no more rows either.
        warnings.emplace_back("patterns of more than 256 rows cut to 256",
                              where + " (" + std::to_string(rows) + " rows)", false);
        rows = 256;
    }
    out.cells.assign(size_t{rows} * channels, Cell{});
    uint64_t p = at + header_length;
    const uint64_t end = std::min<uint64_t>(p + packed, f.size());
    if (p + packed > f.size()) {
        warnings.push_back(where + ": packed data cut short by the end of the file");
    }
    // The packed bytes that the file holds, read through a pointer: every read below is
    // already bounded by the end of that data.
    const std::span<const uint8_t> data = f.bytes(p, end > p ? end - p : 0);
    const uint8_t* q = data.data();
    const uint8_t* const stop = q + data.size();
    const auto next = [&q, stop]() -> uint8_t { return q < stop ? *q++ : 0; };
    // The cells are walked by pointer too: a byte written into a cell could be the vector's
    // own pointer as far as the compiler knows, and it would load that again for every cell.
    Cell* c = out.cells.data();
    Cell* const cells_end = c + out.cells.size();
    for (; c < cells_end && q < stop; ++c) {
        const uint8_t b = *q++;
        // Most cells of a large pattern are this one byte that announces no field.
        if (b == 0x80) continue;
        if (b & 0x80) {
            if (b & 0x01) c->note = next();
            if (b & 0x02) c->instrument = next();
            if (b & 0x04) c->volume = next();
            if (b & 0x08) c->effect = next();
            if (b & 0x10) c->param = next();
        } else {
            c->note = b;
            c->instrument = next();
            c->volume = next();
            c->effect = next();
            c->param = next();
        }
    }
    at = at + header_length + packed;
}

void read_envelope(const uint8_t* h, uint32_t points, uint32_t count, uint32_t sustain,
                   uint32_t loop_start, uint32_t loop_end, uint32_t type, EnvelopeData& e) {
    for (uint32_t i = 0; i < 12; ++i) {
        e.x[i] = static_cast<uint16_t>(h[points + 4 * i] | (h[points + 4 * i + 1] << 8));
        e.y[i] = static_cast<uint16_t>(h[points + 4 * i + 2] | (h[points + 4 * i + 3] << 8));
    }
    e.count = h[count];
    e.sustain = h[sustain];
    e.loopStart = h[loop_start];
    e.loopEnd = h[loop_end];
    e.type = h[type];
}

// One instrument's header and its sample headers; gives the byte count of each sample's data
// in the file (the data itself is read by read_sample_data).
struct PendingSample {
    uint32_t fileBytes = 0;
    uint32_t length = 0;  // in bytes, as stored
    bool adpcm = false;
    bool keep = true;
};

bool read_instrument_header(const Bytes& f, uint64_t& at, uint32_t number, Instrument& ins,
                            std::vector<PendingSample>& pending, Warnings& warnings) {
    if (!f.has(at, 29)) return false;
    uint32_t size = f.u32(at);
    if (size == 0) size = kInstrumentHeaderSize;
    // Fields beyond the stated size are 0.
    uint8_t h[kInstrumentHeaderSize] = {};
    for (uint32_t i = 0; i < std::min(size, kInstrumentHeaderSize); ++i) h[i] = f.u8(at + i);
    ins.name = f.text(at + 4, 22);
    const uint32_t samples = f.u16(at + 27);
    ins.storedSamples = samples;
    uint64_t p = at + size;
    if (samples > 0) {
        std::copy(h + 33, h + 129, ins.noteSample.begin());
        read_envelope(h, 129, 225, 227, 228, 229, 233, ins.volumeEnvelope);
        read_envelope(h, 177, 226, 230, 231, 232, 234, ins.panningEnvelope);
        ins.vibratoType = h[235];
        ins.vibratoSweep = h[236];
        ins.vibratoDepth = h[237];
        ins.vibratoRate = h[238];
        ins.fadeout = static_cast<uint16_t>(h[239] | (h[240] << 8));
        ins.muted = h[247] == 1;
    }
    if (samples > kMaxSamplesKept) {
        // The tracker keeps 16 as well.
        warnings.emplace_back("samples past the 16th of an instrument dropped",
                              "instrument " + std::to_string(number) + " (samples 17.." +
                                  std::to_string(samples) + ")",
                              false);
    }
    for (uint32_t s = 0; s < samples; ++s) {
        if (!f.has(p, kSampleHeaderSize)) return false;
        const uint8_t type = f.u8(p + 14);
        const uint32_t length = f.u32(p);
        PendingSample ps;
        ps.length = length;
        ps.keep = s < kMaxSamplesKept;
        ps.adpcm = f.u8(p + 17) == 0xAD && !(type & 0x30);
        ps.fileBytes = ps.adpcm ? 16 + (length + 1) / 2 : length;
        if (ps.keep) {
            Sample smp;
            smp.sixteenBit = type & 0x10;
            smp.stereo = type & 0x20;
            const uint32_t unit = (smp.sixteenBit ? 2u : 1u) * (smp.stereo ? 2u : 1u);
            smp.loopStart = f.u32(p + 4) / unit;
            smp.loopLength = f.u32(p + 8) / unit;
            smp.volume = f.u8(p + 12);
            smp.finetune = static_cast<int8_t>(f.u8(p + 13));
            smp.loopBits = type & 0x03;
            smp.panning = f.u8(p + 15);
            smp.relativeNote = static_cast<int8_t>(f.u8(p + 16));
            smp.name = f.text(p + 18, 22);
            ins.samples.push_back(std::move(smp));
        }
        pending.push_back(ps);
        p += kSampleHeaderSize;
    }
    at = p;
    return true;
}

// Sample values stored as deltas of 8 or 16 bits (little-endian), one channel after the
// other; a stereo sample becomes the mean of its two channels, rounded toward 0.
void decode_deltas(std::span<const uint8_t> stored, bool sixteen_bit, uint32_t channels,
                   SampleValues& out) {
    const uint32_t width = sixteen_bit ? 2 : 1;
    const size_t n = stored.size() / width / channels;
    const auto sums = sixteen_bit ? delta_kernels().sums16 : delta_kernels().sums8;
    const size_t first = out.size();
    out.resize(first + n);
    int16_t* values = out.data() + first;
    if (channels == 1) {
        sums(stored.data(), n, values);
        return;
    }
    std::vector<int32_t> mix(n, 0);
    std::vector<int16_t> channel(n);
    for (uint32_t c = 0; c < channels; ++c) {
        sums(stored.data() + size_t{c} * n * width, n, channel.data());
        for (size_t i = 0; i < n; ++i) mix[i] += channel[i];
    }
    for (size_t i = 0; i < n; ++i) values[i] = static_cast<int16_t>(mix[i] / int32_t(channels));
}

// 4-bit ADPCM: a table of 16 deltas, then two deltas a byte, the low nibble first. `length`
// values; a byte past the end of the file counts as 0.
void decode_adpcm(const Bytes& f, uint64_t at, uint32_t length, SampleValues& out) {
    int8_t table[16];
    for (int i = 0; i < 16; ++i) table[i] = static_cast<int8_t>(f.u8(at + i));
    const std::span<const uint8_t> packed = f.bytes(at + 16, (uint64_t{length} + 1) / 2);
    const size_t first = out.size();
    out.resize(first + length);
    int8_t v = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = i / 2 < packed.size() ? packed[i / 2] : 0;
        v = static_cast<int8_t>(v + table[(i & 1) ? b >> 4 : b & 15]);
        out[first + i] = v;
    }
}

// Reads the data of one sample at `at`; gives false when the file ended inside it.
bool read_sample_data(const Bytes& f, uint64_t& at, PendingSample ps, Sample* smp) {
    const bool complete = f.has(at, ps.fileBytes);
    if (!complete) {
        // Keep only what the file holds, so that a lying length cannot claim memory.
        const uint64_t left = at < f.size() ? f.size() - at : 0;
        ps.length = static_cast<uint32_t>(ps.adpcm ? (left > 16 ? (left - 16) * 2 : 0) : left);
    }
    if (smp != nullptr) {
        if (ps.adpcm) {
            decode_adpcm(f, at, ps.length, smp->values);
        } else {
            const std::span<const uint8_t> stored = f.bytes(at, ps.length);
            decode_deltas(stored, smp->sixteenBit, smp->stereo ? 2 : 1, smp->values);
        }
    }
    at += ps.fileBytes;
    return complete;
}

}  // namespace

bool looks_like_xm(std::span<const uint8_t> file) {
    if (file.size() < kSignatureLength) return false;
    for (uint32_t i = 0; i < kSignatureLength; ++i) {
        if (std::tolower(file[i]) != std::tolower(static_cast<unsigned char>(kSignature[i]))) {
            return false;
        }
    }
    return true;
}

Module read_xm(std::span<const uint8_t> file, Warnings& warnings) {
    const Bytes f(file);
    if (!looks_like_xm(file)) throw Error("not an XM file (no \"Extended Module:\" signature)");
    if (!f.has(0, 80)) throw Error("truncated: the XM header is cut short");
    Module m;
    m.name = f.text(17, 20);
    m.tracker = f.text(38, 20);
    m.version = f.u16(58);
    if (m.version < 0x0102 || m.version > 0x0104) {
        throw Error("not an XM file (version " + hex4(m.version) + ")");
    }
    const uint32_t header_size = f.u32(60);
    if (header_size < 20) {
        throw Error("broken XM header (header size " + std::to_string(header_size) + ")");
    }
    m.songLength = f.u16(64);
    m.restartPosition = f.u16(66);
    m.channels = f.u16(68);
    const uint32_t pattern_count = f.u16(70);
    m.storedInstruments = f.u16(72);
    m.flags = f.u16(74);
    m.speed = f.u16(76);
    m.bpm = f.u16(78);
    if (m.channels == 0) throw Error("the XM file has no channels");
    if (m.channels > kMaxChannelsRead) {
        throw Error("XM has " + std::to_string(m.channels) +
                    " channels: not representable (max 32)");
    }
    if (pattern_count > 256) {
        throw Error("XM has " + std::to_string(pattern_count) +
                    " patterns: not representable (max 256)");
    }
    if (m.songLength > 256) {
        throw Error("XM song is " + std::to_string(m.songLength) +
                    " orders long: not representable (max 256)");
    }
    const uint32_t order_bytes = std::min<uint32_t>(256, header_size - 20);
    for (uint32_t i = 0; i < m.songLength; ++i) {
        m.orders.push_back(i < order_bytes ? f.u8(80 + i) : 0);
    }

    uint64_t at = 60 + uint64_t{header_size};
    auto read_patterns = [&] {
        m.patterns.resize(pattern_count);
        for (uint32_t p = 0; p < pattern_count; ++p) {
            read_pattern(f, at, p, m.version, m.channels, m.patterns[p], warnings);
        }
    };
    if (m.version == 0x0104) read_patterns();

    // Instruments, with their sample data right after each (0x0104) or all data at the end.
    std::vector<std::vector<PendingSample>> pending;
    bool truncated = false;
    for (uint32_t i = 0; i < m.storedInstruments && !truncated; ++i) {
        Instrument ins;
        std::vector<PendingSample> ps;
        if (!read_instrument_header(f, at, i + 1, ins, ps, warnings)) {
            truncated = true;
            break;
        }
        if (m.version == 0x0104) {
            size_t kept = 0;
            for (const PendingSample& s : ps) {
                Sample* smp = s.keep ? &ins.samples[kept++] : nullptr;
                if (!read_sample_data(f, at, s, smp)) truncated = true;
            }
        }
        m.instruments.push_back(std::move(ins));
        pending.push_back(std::move(ps));
    }
    if (m.version != 0x0104) {
        read_patterns();
        for (size_t i = 0; i < m.instruments.size() && !truncated; ++i) {
            size_t kept = 0;
            for (const PendingSample& s : pending[i]) {
                Sample* smp = s.keep ? &m.instruments[i].samples[kept++] : nullptr;
                if (!read_sample_data(f, at, s, smp)) truncated = true;
            }
        }
    }
    if (truncated) {
        warnings.push_back("the file ends after " + std::to_string(m.instruments.size()) + " of " +
                           std::to_string(m.storedInstruments) +
                           " instruments: the rest is empty or cut short");
    }
    return m;
}

}  // namespace kvt::xm
