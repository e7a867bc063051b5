// tune_source.h - the tune's readable source as data: song settings, instruments with the
// parameters of their sample synthesis, and patterns as a tracker shows them.
#ifndef KVT_DEMO_GENERATOR_TUNE_SOURCE_H
#define KVT_DEMO_GENERATOR_TUNE_SOURCE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "songimage/song.h"

namespace kvt::tune {

enum class LoopKind { forward, pingpong };

// An inharmonic partial of the attack: ratio to the fundamental, amplitude. It fades out
// before the loop starts, so the loop stays periodic.
struct AttackPartial {
    double ratio = 1.0;
    double amplitude = 0.0;
};

// A band of noise. In the attack it is filtered white noise that fades out before the loop;
// in the loop it is a set of partials that repeat with the loop.
struct NoiseBand {
    double level = 0.0;  // amplitude before the sample is normalised
    double lowHz = 0.0;  // band edges, in Hz when the sample plays at note C-4
    double highHz = 0.0;
};

// How one sample is synthesised. Every layer is optional; the sum is normalised to `peak`.
struct SynthSpec {
    std::optional<int> pitchNote;         // the pitch, as a note number, that note C-4 sounds
    int cycles = 0;                       // or: fundamental cycles per loop period, given directly
    std::vector<double> harmonics;        // loop spectrum, harmonic 1 first
    std::vector<double> attackHarmonics;  // spectrum at the first byte, fading into the loop's
    double attackCurve = 1.0;             // exponent of that fade: larger is faster
    int chorusSpread = 0;                 // detuned copies at +-spread cycles per loop period
    double chorusLevel = 0.0;
    std::vector<AttackPartial> attackPartials;
    NoiseBand attackNoise;
    double attackNoiseCurve = 1.0;
    NoiseBand loopNoise;
    double pitchDrop = 0.0;  // attack only: semitones the tone starts above its loop pitch
    double peak = 0.9;
    uint32_t seed = 1;
};

struct InstrumentSource {
    int number = 0;  // 1-based
    std::string name;
    int line = 0;
    uint32_t length = 0;  // bytes, the extra loop byte included
    LoopKind loop = LoopKind::forward;
    uint32_t loopStart = 0;  // offset within the sample
    uint8_t volume = 64;
    uint8_t panning = 128;
    int16_t relativePitch = 0;
    uint16_t fadeout = 0;
    uint8_t autoVibrato[4] = {0, 0, 0, 0};  // type, sweep, depth, rate
    SongEnvelope volumeEnvelope;
    SongEnvelope panningEnvelope;
    SynthSpec synth;
};

struct PatternSource {
    int number = 0;
    int line = 0;
    SongPattern pattern;
};

struct TuneSource {
    std::string title;
    std::optional<uint32_t> channels, speed, tempo, restart, flags;
    std::optional<int32_t> minPeriod, maxPeriod;
    std::optional<uint8_t> panning;  // one value for all 32 channels
    std::vector<uint8_t> orders;
    std::vector<InstrumentSource> instruments;
    std::vector<PatternSource> patterns;
};

// Reads the source text. On a fault gives nothing and sets `error` to "LINE: reason".
std::optional<TuneSource> parse_tune(const std::string& text, std::string& error);

// "C-4" -> 49, "C#4" -> 50; 0 when the text is no note name.
int parse_note_name(const std::string& text);

}  // namespace kvt::tune

#endif
