// sample_synth.cpp - additive and noise synthesis of the tune's samples.
//
// Everything in a loop is built from partials whose frequencies are whole multiples of
// 1 / loop_period, so the loop is periodic by construction. The attack (the bytes before
// loopStart) may hold anything that fades into the loop's content by loopStart: a brighter
// spectrum, inharmonic partials, noise, a pitch glide.
#include "demo/generator/sample_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvt::tune {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Partials above this many cycles per sample are left out: they would alias.
constexpr double kHighestPartial = 0.45;

// A small deterministic generator, so the same source gives the same bytes everywhere.
class Noise {
  public:
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    double next() {  // uniform in -1 .. 1
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

  private:
    uint32_t state_;
};

double note_hz(int note) {
    return 440.0 * std::pow(2.0, (note - 58) / 12.0);
}

// Weight of the attack at byte t: 1 at the first byte, 0 from loopStart on.
double attack_weight(double t, double a, double curve) {
    if (a <= 0 || t >= a) return 0.0;
    return std::pow((a - t) / a, curve);
}

}  // namespace

double rate_at_c4(int16_t relative_pitch) {
    return 8363.0 * std::pow(2.0, relative_pitch / 3072.0);
}

double loop_period(const InstrumentSource& ins) {
    const double span = static_cast<double>(ins.length - 1 - ins.loopStart);
    return ins.loop == LoopKind::forward ? span : 2.0 * span - 1.0;
}

SynthResult synthesise(const InstrumentSource& ins) {
    const SynthSpec& s = ins.synth;
    const uint32_t end = ins.length - 1;
    const double a = ins.loopStart;
    const double period = loop_period(ins);
    const double rate = rate_at_c4(ins.relativePitch);
    const bool pingpong = ins.loop == LoopKind::pingpong;
    SynthResult result;

    int m = s.cycles;
    if (m == 0 && s.pitchNote) {
        m = static_cast<int>(std::lround(note_hz(*s.pitchNote) * period / rate));
        m = std::max(m, 1);
        result.centsOff = 1200.0 * std::log2((m * rate / period) / note_hz(*s.pitchNote));
    }
    result.cycles = m;

    // The phase of the fundamental, 0 at loopStart. In the attack it may glide down from
    // pitchDrop semitones above; it is integrated backwards from loopStart so that it meets
    // the loop's phase exactly.
    std::vector<double> phase(end, 0.0);
    const double f1 = m / period;
    for (uint32_t t = 0; t < end; ++t)
        if (t >= a) phase[t] = kTwoPi * f1 * (t - a);
    for (int t = static_cast<int>(a) - 1; t >= 0; --t) {
        const double glide =
            std::pow(2.0, s.pitchDrop * attack_weight(t + 0.5, a, s.attackCurve) / 12.0);
        phase[static_cast<size_t>(t)] = phase[static_cast<size_t>(t) + 1] - kTwoPi * f1 * glide;
    }

    std::vector<double> x(end, 0.0);
    // Ping-pong loops need cosines (even about both turning points); forward loops take sines.
    auto wave = [pingpong](double ph) { return pingpong ? std::cos(ph) : std::sin(ph); };

    if (m > 0) {
        const size_t count = std::max(s.harmonics.size(), s.attackHarmonics.size());
        for (size_t k = 1; k <= count; ++k) {
            if (f1 * static_cast<double>(k) * std::pow(2.0, s.pitchDrop / 12.0) >= kHighestPartial)
                break;
            const double loopAmp = k <= s.harmonics.size() ? s.harmonics[k - 1] : 0.0;
            const double startAmp =
                s.attackHarmonics.empty()
                    ? loopAmp
                    : (k <= s.attackHarmonics.size() ? s.attackHarmonics[k - 1] : 0.0);
            for (uint32_t t = 0; t < end; ++t) {
                const double w = attack_weight(t, a, s.attackCurve);
                x[t] +=
                    (loopAmp + (startAmp - loopAmp) * w) * wave(static_cast<double>(k) * phase[t]);
            }
            // Detuned copies: whole cycles per loop period as well, so they loop too.
            for (int sign = -1; sign <= 1 && s.chorusSpread != 0; sign += 2) {
                const double fc = static_cast<double>(k) * (m + sign * s.chorusSpread) / period;
                if (fc >= kHighestPartial) continue;
                const double offset = pingpong ? 0.0 : 1.7 * sign * static_cast<double>(k);
                for (uint32_t t = 0; t < end; ++t)
                    x[t] += s.chorusLevel * loopAmp * wave(kTwoPi * fc * (t - a) + offset);
            }
        }
        for (const AttackPartial& p : s.attackPartials) {
            for (uint32_t t = 0; t < a && t < end; ++t)
                x[t] +=
                    p.amplitude * attack_weight(t, a, s.attackCurve) * std::sin(p.ratio * phase[t]);
        }
    }

    Noise noise(s.seed);
    if (s.attackNoise.level > 0) {
        // White noise through a one-pole high-pass and a one-pole low-pass.
        const double hp = std::exp(-kTwoPi * s.attackNoise.lowHz / rate);
        const double lp = std::exp(-kTwoPi * s.attackNoise.highHz / rate);
        double prevIn = 0, high = 0, low = 0;
        for (uint32_t t = 0; t < a && t < end; ++t) {
            const double in = noise.next();
            high = hp * (high + in - prevIn);
            prevIn = in;
            low = (1 - lp) * high + lp * low;
            x[t] += s.attackNoise.level * 2.5 * low * attack_weight(t, a, s.attackNoiseCurve);
        }
    }
    if (s.loopNoise.level > 0) {
        const int first =
            std::max(1, static_cast<int>(std::ceil(s.loopNoise.lowHz * period / rate)));
        const int last = std::min(static_cast<int>(std::floor(s.loopNoise.highHz * period / rate)),
                                  static_cast<int>(kHighestPartial * period));
        const double norm = last >= first ? std::sqrt(2.0 / (last - first + 1)) : 0.0;
        for (int j = first; j <= last; ++j) {
            const double amp = s.loopNoise.level * norm * (0.4 + 0.6 * std::fabs(noise.next()));
            const double ph = pingpong ? 0.0 : kTwoPi * noise.next();
            const double f = j / period;
            for (uint32_t t = 0; t < end; ++t) x[t] += amp * wave(kTwoPi * f * (t - a) + ph);
        }
    }

    double highest = 0;
    for (double v : x) highest = std::max(highest, std::fabs(v));
    const double scale = highest > 0 ? s.peak * 127.0 / highest : 0.0;
    result.bytes.resize(ins.length);
    for (uint32_t t = 0; t < end; ++t) {
        const long v = std::clamp(std::lround(x[t] * scale), -128L, 127L);
        result.bytes[t] = static_cast<uint8_t>(static_cast<int8_t>(v));
    }
    result.bytes[end] = pingpong ? result.bytes[end - 1] : result.bytes[ins.loopStart];
    return result;
}

}  // namespace kvt::tune
