// sample_layout.h - places the samples of a song in the card's memory and writes the sample
// data block: loops, extra bytes, 16-bit banks, padding, and the steps that make a song fit.
#ifndef KVT_XM_SAMPLE_LAYOUT_H
#define KVT_XM_SAMPLE_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "songimage/song.h"
#include "xm/sample_values.h"

namespace kvt::xm {

// One sample on its way to the card.
struct WorkSample {
    uint32_t instrument = 0;  // 1-based
    uint32_t index = 0;       // the sample's number within its XM instrument
    bool reachable = true;    // some note of an instrument that the patterns use plays it
    bool dropped = false;     // left out to save memory (set by lay_out_samples)
    bool sixteenBit = false;
    uint8_t loop = 0;        // 0 none, kVoiceLoop, or kVoiceLoop | kVoiceBidirectional
    SampleValues values;     // the values to store: up to the loop end when looped
    uint32_t loopStart = 0;  // in values
    uint32_t halvings = 0;   // times the rate was halved to make the song fit
    SongSample record;       // volume, panning, relativePitch in; addresses and mode out
};

struct LayoutOptions {
    uint32_t cardMemory = 1u << 20;
    bool fit = false;
};

// Where the kept samples go in the card's block, which holds count8 bytes of 8-bit data and
// then count16 words, padded to 16 bytes.
struct SampleLayout {
    std::vector<uint32_t> byteStart;  // of each sample, its first value's byte in the block
    uint32_t count8 = 0;
    uint32_t count16 = 0;

    size_t bytes() const { return count8 + 2 * size_t{count16}; }
};

// Bytes the samples take on the card as they stand, padding included.
uint32_t card_bytes_needed(const std::vector<WorkSample>& samples);

// Makes the samples fit cardMemory when they do not (unreachable samples dropped first; then,
// with fit, 16-bit samples to 8 bits, then the longest samples halved in rate, each once before
// any is halved again; each step added to `steps`), then lays them out and fills every kept
// record's addresses and voice mode. Throws Error when the song does not fit, with the sizes and
// the largest samples.
SampleLayout lay_out_samples(std::vector<WorkSample>& samples, const LayoutOptions& options,
                             std::vector<std::string>& steps);

// Writes the kept samples' values, each with its extra value after it, into `block`: the
// layout's bytes() of them, zero where no sample lies.
void write_sample_block(const std::vector<WorkSample>& samples, const SampleLayout& layout,
                        uint8_t* block);

// "1,310,720": numbers in messages about memory.
std::string grouped(uint64_t n);

}  // namespace kvt::xm

#endif
