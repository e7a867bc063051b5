// module_image.h - the KVT module image: field offsets and little-endian readers.
//
// The image is one block: a 0x750-byte header, instrument records, packed patterns and the
// sample data block, located through the header's offset tables. Nothing in it is aligned,
// so every multi-byte field is read byte by byte. The views below are thin: they hold the
// address of a record and read fields on demand, and are used alike by the player, the
// image writer, the validator and the tools.
#ifndef KVT_PLAYER_MODULE_IMAGE_H
#define KVT_PLAYER_MODULE_IMAGE_H

#include <stdint.h>

namespace kvt {

// Little-endian access at any alignment.
inline uint16_t read_le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t read_le24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16);
}
inline uint32_t read_le32(const uint8_t* p) {
    return read_le24(p) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void write_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void write_le24(uint8_t* p, uint32_t v) {
    write_le16(p, static_cast<uint16_t>(v));
    p[2] = static_cast<uint8_t>(v >> 16);
}
inline void write_le32(uint8_t* p, uint32_t v) {
    write_le24(p, v);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// ModuleHeader field offsets.
namespace header {
constexpr uint32_t kSize = 0x750;
constexpr uint32_t magic = 0x000;
constexpr uint32_t orderCount = 0x004;
constexpr uint32_t restartPosition = 0x008;
constexpr uint32_t channelCount = 0x00C;
constexpr uint32_t patternCount = 0x010;
constexpr uint32_t instrumentCount = 0x014;
constexpr uint32_t initialSpeed = 0x018;
constexpr uint32_t initialTempo = 0x019;
constexpr uint32_t flags = 0x01A;
constexpr uint32_t reserved = 0x01B;
constexpr uint32_t sampleDataOffset = 0x01C;
constexpr uint32_t sample8Count = 0x020;
constexpr uint32_t sample16Count = 0x024;
constexpr uint32_t minPeriod = 0x028;
constexpr uint32_t maxPeriod = 0x02C;
constexpr uint32_t channelPanning = 0x030;     // 32 bytes
constexpr uint32_t orderList = 0x050;          // 256 bytes
constexpr uint32_t instrumentOffsets = 0x150;  // 128 x 4
constexpr uint32_t patternOffsets = 0x350;     // 256 x 4
constexpr uint32_t kMaxChannels = 32;
constexpr uint32_t kMaxOrders = 256;
constexpr uint32_t kMaxInstruments = 128;
constexpr uint32_t kMaxPatterns = 256;
}  // namespace header

// Header flag bits.
constexpr uint8_t kFlagLinearFrequencies = 0x01;
constexpr uint8_t kFlagIgnoreSamplePanning = 0x02;
constexpr uint8_t kFlagDeltaSamples = 0x04;

// InstrumentRecord field offsets: 256 fixed bytes, then sampleCount SampleRecords.
namespace instrument {
constexpr uint32_t kFixedSize = 0x100;
constexpr uint32_t sampleCount = 0x00;
constexpr uint32_t noteSample = 0x04;  // 96 bytes
constexpr uint32_t fadeout = 0x64;
constexpr uint32_t autoVibratoType = 0x66;
constexpr uint32_t autoVibratoSweep = 0x67;
constexpr uint32_t autoVibratoDepth = 0x68;
constexpr uint32_t autoVibratoRate = 0x69;
constexpr uint32_t volEnvEnd = 0x6A;
constexpr uint32_t volEnvSustain = 0x6B;
constexpr uint32_t volEnvLoopStart = 0x6C;
constexpr uint32_t volEnvLoopEnd = 0x6D;
constexpr uint32_t volEnvPoints = 0x6E;  // 12 x 4
constexpr uint32_t panEnvEnd = 0x9E;
constexpr uint32_t panEnvSustain = 0x9F;
constexpr uint32_t panEnvLoopStart = 0xA0;
constexpr uint32_t panEnvLoopEnd = 0xA1;
constexpr uint32_t panEnvPoints = 0xA2;  // 12 x 4
constexpr uint32_t samples = 0x100;
constexpr uint32_t kEnvelopePoints = 12;
constexpr uint32_t kNotes = 96;
}  // namespace instrument

// SampleRecord field offsets (16 bytes).
namespace sample {
constexpr uint32_t kSize = 16;
constexpr uint32_t start = 0;
constexpr uint32_t loopStart = 3;
constexpr uint32_t end = 6;
constexpr uint32_t voiceMode = 9;
constexpr uint32_t volume = 10;
constexpr uint32_t panning = 11;
constexpr uint32_t relativePitch = 12;
}  // namespace sample

// voiceMode bits (the card's voice-control register).
constexpr uint8_t kVoice16Bit = 0x04;
constexpr uint8_t kVoiceLoop = 0x08;
constexpr uint8_t kVoiceBidirectional = 0x10;

// EnvelopePoint (4 bytes): length in ticks to the next point, then value 0..64.
namespace envelope_point {
constexpr uint32_t kSize = 4;
constexpr uint32_t length = 0;
constexpr uint32_t value = 2;
}  // namespace envelope_point

// Packed pattern events: a flag byte, then the bytes it announces in this order.
constexpr uint8_t kEventChannelMask = 0x1F;
constexpr uint8_t kEventNoteInstrument = 0x20;
constexpr uint8_t kEventVolume = 0x40;
constexpr uint8_t kEventEffect = 0x80;
constexpr uint8_t kNoteKeyOff = 97;
constexpr uint8_t kNoEffect = 0x34;  // stored effect numbers from here up do nothing

// Stored effect numbers: 0x00..0x23 are 0..9, A..Z; 0x24 + x is Ex.
constexpr uint8_t effect_letter(char c) {
    return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10);
}
constexpr uint8_t effect_extended(uint8_t x) {
    return static_cast<uint8_t>(0x24 + x);
}

struct EnvelopePoint {
    const uint8_t* at;
    uint16_t length() const { return read_le16(at + envelope_point::length); }
    uint16_t value() const { return read_le16(at + envelope_point::value); }
};

struct SampleRecord {
    const uint8_t* at;
    uint32_t start() const { return read_le24(at + sample::start); }
    uint32_t loopStart() const { return read_le24(at + sample::loopStart); }
    uint32_t end() const { return read_le24(at + sample::end); }
    uint8_t voiceMode() const { return at[sample::voiceMode]; }
    uint8_t volume() const { return at[sample::volume]; }
    uint8_t panning() const { return at[sample::panning]; }
    int16_t relativePitch() const {
        return static_cast<int16_t>(read_le16(at + sample::relativePitch));
    }
};

// One envelope of an instrument: the volume envelope or the panning envelope.
struct Envelope {
    const uint8_t* record;  // the InstrumentRecord
    uint32_t base;          // instrument::volEnvEnd or instrument::panEnvEnd
    uint8_t end() const { return record[base + 0]; }
    uint8_t sustain() const { return record[base + 1]; }
    uint8_t loopStart() const { return record[base + 2]; }
    uint8_t loopEnd() const { return record[base + 3]; }
    EnvelopePoint point(uint32_t i) const {
        return EnvelopePoint{record + base + 4 + i * envelope_point::kSize};
    }
};

struct InstrumentRecord {
    const uint8_t* at;
    uint32_t sampleCount() const { return read_le32(at + instrument::sampleCount); }
    uint8_t noteSample(uint32_t noteIndex) const { return at[instrument::noteSample + noteIndex]; }
    uint16_t fadeout() const { return read_le16(at + instrument::fadeout); }
    uint8_t autoVibratoType() const { return at[instrument::autoVibratoType]; }
    uint8_t autoVibratoSweep() const { return at[instrument::autoVibratoSweep]; }
    uint8_t autoVibratoDepth() const { return at[instrument::autoVibratoDepth]; }
    uint8_t autoVibratoRate() const { return at[instrument::autoVibratoRate]; }
    Envelope volumeEnvelope() const { return Envelope{at, instrument::volEnvEnd}; }
    Envelope panningEnvelope() const { return Envelope{at, instrument::panEnvEnd}; }
    SampleRecord sampleRecord(uint32_t index) const {
        return SampleRecord{at + instrument::samples + index * sample::kSize};
    }
};

// The header as stored in an image (offsets, not addresses).
struct ModuleHeader {
    const uint8_t* at;
    bool magicMatches() const { return at[0] == 'K' && at[1] == 'V' && at[2] == 'T' && at[3] == 0; }
    uint32_t orderCount() const { return read_le32(at + header::orderCount); }
    uint32_t restartPosition() const { return read_le32(at + header::restartPosition); }
    uint32_t channelCount() const { return read_le32(at + header::channelCount); }
    uint32_t patternCount() const { return read_le32(at + header::patternCount); }
    uint32_t instrumentCount() const { return read_le32(at + header::instrumentCount); }
    uint8_t initialSpeed() const { return at[header::initialSpeed]; }
    uint8_t initialTempo() const { return at[header::initialTempo]; }
    uint8_t flags() const { return at[header::flags]; }
    uint32_t sampleDataOffset() const { return read_le32(at + header::sampleDataOffset); }
    uint32_t sample8Count() const { return read_le32(at + header::sample8Count); }
    uint32_t sample16Count() const { return read_le32(at + header::sample16Count); }
    int32_t minPeriod() const { return static_cast<int32_t>(read_le32(at + header::minPeriod)); }
    int32_t maxPeriod() const { return static_cast<int32_t>(read_le32(at + header::maxPeriod)); }
    uint8_t channelPanning(uint32_t ch) const { return at[header::channelPanning + ch]; }
    uint8_t order(uint32_t pos) const { return at[header::orderList + pos]; }
    uint32_t instrumentOffset(uint32_t i) const {
        return read_le32(at + header::instrumentOffsets + 4 * i);
    }
    uint32_t patternOffset(uint32_t p) const {
        return read_le32(at + header::patternOffsets + 4 * p);
    }
};

}  // namespace kvt

#endif
