// sample_synth.h - synthesises an instrument's 8-bit sample from its parameters, so that its
// loop repeats without a click and its pitch sits where the tune expects it.
#ifndef KVT_DEMO_GENERATOR_SAMPLE_SYNTH_H
#define KVT_DEMO_GENERATOR_SAMPLE_SYNTH_H

#include <cstdint>
#include <vector>

#include "demo/generator/tune_source.h"

namespace kvt::tune {

struct SynthResult {
    std::vector<uint8_t> bytes;  // signed 8-bit values, the extra loop byte included
    int cycles = 0;              // fundamental cycles per loop period that were chosen
    double centsOff = 0.0;       // how far note C-4 lands from the asked pitch
};

// The playback rate, in Hz, of a sample at note C-4 with the given relative pitch: the card
// plays note C-4 of relative pitch 0 at 8363 samples a second.
double rate_at_c4(int16_t relative_pitch);

// The length, in samples, after which the looped part repeats exactly. A forward loop
// repeats every end - loopStart samples. A ping-pong loop turns at both ends; its content is
// made of cosines that are even about loopStart and about end - 1/2 (the byte at end repeats
// end - 1), so it repeats every 2 (end - loopStart) - 1 samples and turns without a step.
double loop_period(const InstrumentSource& ins);

// The sample: every layer of the synth spec summed, normalised to its peak, rounded to 8
// bits, and the extra byte at the end set as the card's loop needs it (forward: the byte at
// loopStart; ping-pong: the byte before the end).
SynthResult synthesise(const InstrumentSource& ins);

}  // namespace kvt::tune

#endif
