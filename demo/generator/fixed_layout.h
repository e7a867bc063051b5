// fixed_layout.h - the values that the demo's embedded image must keep: header, order list,
// block offsets, row counts, the instrument table, the sample layout, and the vocabulary of
// its events. The generator refuses to write an image that strays from them.
#ifndef KVT_DEMO_GENERATOR_FIXED_LAYOUT_H
#define KVT_DEMO_GENERATOR_FIXED_LAYOUT_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kvt::tune {

struct FixedInstrument {
    uint16_t fadeout;
    uint8_t autoVibrato[4];  // type, sweep, depth, rate
    uint8_t pointCount;
    uint16_t points[4][2];  // (length, value)
    uint8_t sustain, loopStart, loopEnd;
    uint32_t start, sampleLoopStart, end;
    uint8_t voiceMode, volume, panning;
    int16_t relativePitch;
};

inline constexpr uint32_t kImageSize = 23483;
inline constexpr uint32_t kOrderCount = 35;
inline constexpr uint32_t kRestartPosition = 34;
inline constexpr uint32_t kChannelCount = 10;
inline constexpr uint32_t kPatternCount = 16;
inline constexpr uint32_t kInstrumentCount = 8;
inline constexpr uint8_t kInitialSpeed = 12;
inline constexpr uint8_t kInitialTempo = 176;
inline constexpr uint8_t kFlags = 0x05;  // linear frequencies, delta-encoded samples
inline constexpr uint32_t kSampleDataOffset = 0x2A8B;
inline constexpr uint32_t kSample8Count = 12592;
inline constexpr uint32_t kSampleBytes = 12588;  // without the 4 bytes of padding
inline constexpr int32_t kMinPeriod = -18432;
inline constexpr int32_t kMaxPeriod = 24576;
inline constexpr uint8_t kChannelPanning = 128;
inline constexpr uint32_t kInstrumentsOffset = 0x750;
inline constexpr uint32_t kInstrumentRecordSize = 272;
inline constexpr uint32_t kPatternsOffset = 0xFD0;
inline constexpr uint32_t kPatternsLast = 0x2A8A;
inline constexpr uint8_t kOrders[kOrderCount] = {1, 2,  0,  3,  0,  4,  0,  3,  4,  5,  9, 9,
                                                 9, 10, 10, 11, 11, 8,  8,  7,  0,  3,  0, 4,
                                                 0, 3,  4,  5,  6,  12, 12, 12, 13, 15, 14};
inline constexpr uint32_t kPatternRows[kPatternCount] = {32, 28, 37, 32, 32, 32, 32, 128,
                                                         35, 32, 32, 32, 16, 48, 16, 16};
inline constexpr uint8_t kLowestNote = 33;
inline constexpr uint8_t kHighestNote = 85;
inline constexpr uint32_t kKeyOffs = 240;
inline constexpr uint8_t kLowestVolume = 8;
inline constexpr uint8_t kHighestVolume = 56;
inline constexpr uint8_t kSpeeds[] = {1, 3, 11, 12, 24};

inline constexpr FixedInstrument kInstruments[kInstrumentCount] = {
    {128,
     {0, 0, 0, 0},
     3,
     {{6, 64}, {1, 64}, {0, 0}},
     255,
     0,
     255,
     0x0,
     0x0,
     0x2A,
     0x08,
     64,
     240,
     1358},
    {0,
     {0, 0, 0, 0},
     3,
     {{4, 64}, {1, 64}, {0, 0}},
     255,
     0,
     255,
     0x2B,
     0x176,
     0x25B,
     0x18,
     48,
     128,
     4296},
    {0,
     {0, 0, 0, 0},
     3,
     {{15, 64}, {31, 58}, {0, 0}},
     255,
     0,
     255,
     0x25C,
     0xB46,
     0x1388,
     0x18,
     64,
     103,
     0},
    {128,
     {0, 49, 6, 23},
     4,
     {{6, 64}, {15, 64}, {162, 37}, {0, 0}},
     255,
     0,
     255,
     0x1389,
     0x18E2,
     0x1963,
     0x08,
     64,
     0,
     -3072},
    {128,
     {0, 0, 0, 0},
     3,
     {{50, 0}, {151, 64}, {0, 0}},
     1,
     0,
     255,
     0x1964,
     0x1965,
     0x2A98,
     0x18,
     64,
     168,
     -3072},
    {128,
     {0, 0, 12, 29},
     4,
     {{14, 64}, {10, 8}, {8, 22}, {0, 8}},
     0,
     1,
     3,
     0x2A99,
     0x2E24,
     0x30AA,
     0x18,
     64,
     128,
     -3072},
    {610,
     {0, 130, 6, 21},
     4,
     {{11, 64}, {5, 15}, {7, 27}, {0, 14}},
     255,
     1,
     3,
     0x30AB,
     0x30AB,
     0x3100,
     0x08,
     64,
     128,
     0},
    {65535, {0, 0, 0, 0}, 1, {{0, 64}}, 255, 0, 255, 0x3101, 0x3101, 0x312B, 0x08, 32, 128, 1358},
};

// What the events of the patterns hold, for the checks and for the generator's report.
struct EventCensus {
    uint32_t patternBytes = 0;  // from the first pattern's offset to the end of the last
    uint32_t keyOffs = 0;
    uint32_t events = 0;
    int lowestNote = 255, highestNote = 0;
    int lowestVolume = 255, highestVolume = 0;
    std::vector<uint8_t> speeds;  // in order of first use
};

// Every way in which the packed image (samples still delta-encoded, as written) differs
// from the fixed layout, one sentence each; empty when it keeps all of it.
std::vector<std::string> check_image(std::span<const uint8_t> image, EventCensus& census);

}  // namespace kvt::tune

#endif
