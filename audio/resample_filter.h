// resample_filter.h - the low-pass filter that takes the card's frames up to the sink's rate.
//
// Where the sink's rate is L / M times the card's, with L and M small and L > M, output frame k
// lies at input position k * M / L: between input frames i and i + 1 at phase p / L of the way.
// Each of the L phases has its own set of kTaps coefficients, samples of one windowed sinc
// (Kaiser, cut off midway between 0.90 and 1.00 of the input's Nyquist frequency): flat to
// 0.90 of it and more than 90 dB down from it up. The taps of a phase weigh the inputs from
// i - (kTaps / 2 - 1) to i + kTaps / 2.
//
// The arithmetic is integer: each coefficient is a multiple of 2^-20 held in two 16-bit parts,
// high * 256 + low. 16-bit coefficients alone would put the filter's stopband where their
// rounding error lies, 67 to 78 dB down; the low part takes it below the design's 90 dB.
// Every phase's coefficients add up to exactly 2^20, so a constant input comes out as it went
// in. Their sizes keep every sum of products within 32 bits for any 16-bit input.
//
// Away from the window's centre every coefficient fits 16 bits by itself, so a kernel may
// take the sum in a second split: `narrow` holds the whole coefficient outside the taps from
// kWideFirst to kWideEnd and the low part inside them, where the high part lies beside it.
// The sum is then 256 times the high products' plus the narrow products', the same value.
// Lane by lane (each of 8 lanes holds the products of two taps in sixteen) the narrow
// products' sums keep within 32 bits for any input; a kernel adds the lanes together only
// after moving all but their low 8 bits over to the high sums.
#ifndef KVT_AUDIO_RESAMPLE_FILTER_H
#define KVT_AUDIO_RESAMPLE_FILTER_H

#include <cstdint>
#include <vector>

namespace kvt::resample {

constexpr uint32_t kTaps = 128;
// Inputs after the position that the filter reads: output waits for them.
constexpr uint32_t kTapsAhead = kTaps / 2;
constexpr int kCoefficientBits = 20;
constexpr int kLowBits = 8;
// The most phases a filter has: tables stay small (kTaps per phase).
constexpr uint32_t kMaxPhases = 32;
// The taps whose coefficients may need more than 16 bits: the two blocks of sixteen around
// the centre, tap kTapsAhead - 1.
constexpr uint32_t kWideFirst = kTapsAhead - 16;
constexpr uint32_t kWideEnd = kTapsAhead + 16;

struct PhaseFilter {
    uint32_t phases = 0;  // L
    uint32_t step = 0;    // M
    // phases * kTaps each, phase by phase.
    std::vector<int16_t> high;
    std::vector<int16_t> low;
    // The whole coefficient outside kWideFirst..kWideEnd, the low part within.
    std::vector<int16_t> narrow;
};

// The filter for going up by phases / step (phases > step, phases <= kMaxPhases, reduced).
PhaseFilter design_filter(uint32_t phases, uint32_t step);

}  // namespace kvt::resample

#endif
