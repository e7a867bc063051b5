// song.h - a KVT song as plain data: the form in which tools build, inspect and convert
// songs before it is packed into an image (image_writer.h) or after it is read back.
#ifndef KVT_SONGIMAGE_SONG_H
#define KVT_SONGIMAGE_SONG_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvt {

// One channel's event in a row. Absent fields are not stored; note 97 is key-off.
struct SongEvent {
    uint8_t channel = 0;
    std::optional<uint8_t> note;  // with it, the instrument byte is stored as well
    uint8_t instrument = 0;
    std::optional<uint8_t> volume;  // the whole volume byte
    std::optional<uint8_t> effect;  // stored effect number; param goes with it
    uint8_t param = 0;
};

struct SongPattern {
    // rows[r] holds the events of row r, in ascending channel order.
    std::vector<std::vector<SongEvent>> rows;
};

struct SongEnvelopePoint {
    uint16_t length = 0;  // ticks to the next point; 0 for the last point
    uint16_t value = 0;   // 0..64
};

struct SongEnvelope {
    std::vector<SongEnvelopePoint> points;  // 1..12 points
    uint8_t sustain = 255;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 255;
};

struct SongSample {
    uint32_t start = 0;  // card addresses, as the voice registers take them
    uint32_t loopStart = 0;
    uint32_t end = 0;
    uint8_t voiceMode = 0;
    uint8_t volume = 64;
    uint8_t panning = 128;
    int16_t relativePitch = 0;
};

struct SongInstrument {
    std::array<uint8_t, 96> noteSample{};
    uint16_t fadeout = 0;
    uint8_t autoVibratoType = 0;
    uint8_t autoVibratoSweep = 0;
    uint8_t autoVibratoDepth = 0;
    uint8_t autoVibratoRate = 0;
    SongEnvelope volumeEnvelope{{{0, 64}}};
    SongEnvelope panningEnvelope{{{0, 32}}};
    std::vector<SongSample> samples;
};

// What the song's file says about the song beyond what plays: the names a tracker shows. An
// image keeps them in an optional block after the sample data that the player never reads
// (facts_block.h).
struct SongFacts {
    std::string title;
    std::string tracker;                                // the program that saved the file
    std::vector<std::string> instrumentNames;           // instrument 1 first
    std::vector<std::vector<std::string>> sampleNames;  // per instrument, its samples in order

    bool empty() const {
        return title.empty() && tracker.empty() && instrumentNames.empty() && sampleNames.empty();
    }
};

struct Song {
    uint32_t restartPosition = 0;
    uint32_t channelCount = 1;
    uint8_t initialSpeed = 6;
    uint8_t initialTempo = 125;
    uint8_t flags = 0;  // linearFrequencies, ignoreSamplePanning, deltaSamples
    int32_t minPeriod = 0;
    int32_t maxPeriod = 0;
    std::array<uint8_t, 32> channelPanning{};
    std::vector<uint8_t> orders;
    std::vector<SongPattern> patterns;
    std::vector<SongInstrument> instruments;
    // The sample data block as the card receives it: sample8Count bytes of 8-bit data, then
    // sample16Count little-endian words. Not delta-encoded.
    std::vector<uint8_t> sampleData;
    uint32_t sample8Count = 0;
    uint32_t sample16Count = 0;
    SongFacts facts;
};

}  // namespace kvt

#endif
