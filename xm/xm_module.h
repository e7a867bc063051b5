// xm_module.h - an XM (FastTracker 2) module as read from a file: plain data, samples as PCM.
#ifndef KVT_XM_XM_MODULE_H
#define KVT_XM_XM_MODULE_H

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "xm/sample_values.h"

namespace kvt::xm {

struct Cell {
    uint8_t note = 0;        // 0 none, 1..96, 97 key-off (others as stored)
    uint8_t instrument = 0;  // 0 none
    uint8_t volume = 0;      // the volume-column byte
    uint8_t effect = 0;      // 0..35 are 0..9, A..Z
    uint8_t param = 0;

    // Without a branch a field: most cells of a pattern are empty, and each is asked.
    bool empty() const { return (note | instrument | volume | effect | param) == 0; }
};

struct Pattern {
    uint32_t storedRows = 0;  // the row count as the file states it
    bool stored = true;       // false for a number the file never holds
    uint32_t channels = 0;
    std::vector<Cell> cells;  // rows x channels, row-major; rows = cells.size() / channels

    uint32_t rows() const { return channels ? static_cast<uint32_t>(cells.size() / channels) : 0; }
    const Cell& at(uint32_t row, uint32_t channel) const { return cells[row * channels + channel]; }
    Cell& at(uint32_t row, uint32_t channel) { return cells[row * channels + channel]; }
};

struct EnvelopeData {
    std::array<uint16_t, 12> x{};  // absolute tick positions
    std::array<uint16_t, 12> y{};  // values 0..64
    uint8_t count = 0;             // points stored
    uint8_t sustain = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
    uint8_t type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
};

enum LoopType : uint8_t { kLoopNone = 0, kLoopForward = 1, kLoopPingPong = 2 };

struct Sample {
    std::string name;
    uint32_t loopStart = 0;   // in sample values
    uint32_t loopLength = 0;  // in sample values
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t loopBits = 0;  // bits 0..1 of the type byte as stored
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    bool sixteenBit = false;
    bool stereo = false;  // the values are already mixed to mono
    SampleValues values;  // PCM; 8-bit data lies in -128..127
};

struct Instrument {
    std::string name;
    std::array<uint8_t, 96> noteSample{};
    EnvelopeData volumeEnvelope;
    EnvelopeData panningEnvelope;
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;
    bool muted = false;
    uint32_t storedSamples = 0;  // as the file states it (more than are kept when above 16)
    std::vector<Sample> samples;
};

struct Module {
    static constexpr std::array<uint8_t, 32> centred() {
        std::array<uint8_t, 32> pan{};
        pan.fill(128);
        return pan;
    }

    std::string name;
    std::string tracker;
    uint16_t version = 0x0104;
    uint16_t songLength = 0;
    uint16_t restartPosition = 0;
    uint16_t channels = 0;
    uint16_t storedInstruments = 0;  // as the header states it
    uint16_t flags = 0;
    uint16_t speed = 6;
    uint16_t bpm = 125;
    // Channel panning at the start of play: the tracker resets every channel to the centre.
    std::array<uint8_t, 32> channelPanning = centred();
    // A note with an instrument number sets the channel's panning to its sample's.
    bool samplePanning = true;
    std::vector<uint8_t> orders;          // songLength entries
    std::vector<Pattern> patterns;        // as stored, pattern 0 first
    std::vector<Instrument> instruments;  // as stored, instrument 1 first
};

// A file that cannot be read or a song that cannot be carried; what() says why.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace kvt::xm

#endif
