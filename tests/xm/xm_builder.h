// xm_builder.h - assembles small XM files byte by byte for the conversion tests.
//
// It writes the file format directly from its documented offsets, sharing nothing with the
// reader under test, so a wrong offset in the reader cannot be hidden by the same mistake here.
#ifndef KVT_TESTS_XM_XM_BUILDER_H
#define KVT_TESTS_XM_XM_BUILDER_H

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace kvt::test {

struct XmCell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct XmPatternSpec {
    uint16_t rows = 64;
    uint32_t headerLength = 9;
    // Packed bytes as stored; when empty, `cells` is packed (rows x channels, row-major).
    std::vector<uint8_t> packed;
    std::vector<XmCell> cells;
};

struct XmEnvelopeSpec {
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (x, y)
    uint8_t sustain = 0, loopStart = 0, loopEnd = 0, type = 0;
};

struct XmSampleSpec {
    std::vector<int16_t> values;  // PCM; 8-bit data in -128..127
    bool sixteenBit = false;
    uint32_t loopStart = 0, loopLength = 0;  // in values
    uint8_t loopBits = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    bool stereo = false;              // values then hold left then right halves
    int32_t byteLengthOverride = -1;  // a stored length that differs from the data's
    std::vector<uint8_t> extraBytes;  // raw bytes after the data (an odd 16-bit length's byte)
    // ModPlug's 4-bit ADPCM instead of the values: a 16-entry step table and one nibble per
    // sample (low nibble first); the stored length is the number of nibbles.
    std::vector<int8_t> adpcmTable;
    std::vector<uint8_t> adpcmNibbles;
};

struct XmInstrumentSpec {
    uint32_t headerSize = 263;  // as stored; 0 is allowed
    std::vector<XmSampleSpec> samples;
    std::vector<uint8_t> noteSample = std::vector<uint8_t>(96, 0);
    XmEnvelopeSpec volume, panning;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0;
    uint8_t mute = 0;
};

struct XmSpec {
    uint16_t version = 0x0104;
    uint32_t headerSize = 276;
    uint16_t restart = 0;
    uint16_t channels = 4;
    uint16_t flags = 1;
    uint16_t speed = 6, bpm = 125;
    std::vector<uint8_t> orders = {0};
    int32_t songLengthOverride = -1;
    int32_t instrumentCountOverride = -1;
    std::vector<XmPatternSpec> patterns = {XmPatternSpec{}};
    std::vector<XmInstrumentSpec> instruments;
    std::vector<uint8_t> trailing;  // bytes after the last sample
};

std::vector<uint8_t> build_xm(const XmSpec& spec);

// Packs one cell with the flag-byte form that announces only the non-zero fields.
void pack_cell(std::vector<uint8_t>& out, const XmCell& cell);

// A pattern of `rows` rows whose cells are all empty except those given as (row, channel, cell).
XmPatternSpec pattern_with(uint16_t rows, uint16_t channels,
                           const std::vector<std::tuple<uint16_t, uint16_t, XmCell>>& cells);

}  // namespace kvt::test

#endif
