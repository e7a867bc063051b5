// resample_filter.cpp - designing the phases of the resampling filter, once per ratio.
#include "audio/resample_filter.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

namespace kvt::resample {

namespace {

// The cut-off as a fraction of the input's Nyquist frequency, and the Kaiser window's shape:
// with 128 taps a phase, flat within 0.001 dB to 0.90 and at least 92 dB down from 1.00.
constexpr double kCutoff = 0.95;
constexpr double kBeta = 9.2;

// The modified Bessel function of order 0, by its series (which converges fast for the
// window's arguments, at most kBeta).
double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 100 && term > 1e-21 * sum; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// The windowed sinc at t input frames from its centre; `edge` is 1 / I0(kBeta), the window's
// scale.
double prototype(double t, double edge) {
    const double u = t / kTapsAhead;
    if (u <= -1.0 || u >= 1.0) return 0.0;
    const double window = bessel_i0(kBeta * std::sqrt(1.0 - u * u)) * edge;
    const double x = std::numbers::pi * kCutoff * t;
    return kCutoff * (x == 0.0 ? 1.0 : std::sin(x) / x) * window;
}

}  // namespace

PhaseFilter design_filter(uint32_t phases, uint32_t step) {
    if (phases <= step || phases > kMaxPhases) throw std::logic_error("resampler: bad ratio");
    PhaseFilter f{phases, step, std::vector<int16_t>(phases * kTaps),
                  std::vector<int16_t>(phases * kTaps), std::vector<int16_t>(phases * kTaps)};
    const int64_t unity = int64_t{1} << kCoefficientBits;
    double ideal[kTaps];
    int64_t rounded[kTaps];
    const double edge = 1.0 / bessel_i0(kBeta);
    for (uint32_t p = 0; p < phases; ++p) {
        double sum = 0.0;
        for (uint32_t j = 0; j < kTaps; ++j) {
            const double t =
                static_cast<double>(j) - (kTapsAhead - 1) - static_cast<double>(p) / phases;
            ideal[j] = prototype(t, edge);
            sum += ideal[j];
        }
        // Scaled to unity, rounded; what rounding leaves over goes one unit at a time to the
        // coefficients that rounding moved furthest the other way.
        int64_t total = 0;
        for (uint32_t j = 0; j < kTaps; ++j) {
            ideal[j] *= static_cast<double>(unity) / sum;
            rounded[j] = std::llround(ideal[j]);
            total += rounded[j];
        }
        for (; total != unity; total += total < unity ? 1 : -1) {
            const int64_t unit = total < unity ? 1 : -1;
            uint32_t best = 0;
            double bestError = 0.0;
            for (uint32_t j = 0; j < kTaps; ++j) {
                const double error = (ideal[j] - static_cast<double>(rounded[j])) * unit;
                if (j == 0 || error > bestError) {
                    best = j;
                    bestError = error;
                }
            }
            rounded[best] += unit;
        }
        // Split into parts, and hold every sum of products of 16-bit inputs within 32 bits.
        int64_t highSum = 0;
        int64_t narrowLanes[8] = {};
        for (uint32_t j = 0; j < kTaps; ++j) {
            const int64_t high = (rounded[j] + (1 << (kLowBits - 1))) >> kLowBits;
            const int64_t low = rounded[j] - (high << kLowBits);
            const bool wide = j >= kWideFirst && j < kWideEnd;
            const int64_t narrow = wide ? low : rounded[j];
            if (narrow < -32768 || narrow > 32767)
                throw std::logic_error("resampler: an outer coefficient needs more than 16 bits");
            f.high[p * kTaps + j] = static_cast<int16_t>(high);
            f.low[p * kTaps + j] = static_cast<int16_t>(low);
            f.narrow[p * kTaps + j] = static_cast<int16_t>(narrow);
            highSum += std::llabs(high);
            narrowLanes[j % 16 / 2] += std::llabs(narrow);
        }
        const int64_t lowSum = int64_t{kTaps} << (kLowBits - 1);
        if ((highSum + lowSum) * 32768 + (unity >> 1) >= (int64_t{1} << 31))
            throw std::logic_error("resampler: coefficients too large");
        for (const int64_t lane : narrowLanes)
            if (lane * 32768 >= (int64_t{1} << 31))
                throw std::logic_error("resampler: outer coefficients too large");
    }
    return f;
}

}  // namespace kvt::resample
