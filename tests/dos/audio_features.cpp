// audio_features.cpp - measurements of stereo recordings for comparing two renders.
#include "tests/dos/audio_features.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <numbers>

namespace kvt::test {

namespace {

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& x) {
    const size_t n = x.size();
    // Puts the input in bit-reversed order. j counts along with i, but carries from the top bit
    // down: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair from
    // being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Merges transforms of half the length in place, so u and v must both be taken before either
    // slot is overwritten.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step =
            std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = x[i + k];
                const std::complex<double> v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Magnitude spectrum (bins 0 .. n/2) of the Hann-windowed mono sum from `start`.
std::vector<double> spectrum(const Stereo& s, size_t start, size_t n) {
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = start + i;
        // Frames past the end count as silence.
        const double mono = at < s.frames() ? 0.5 * (s.left[at] + s.right[at]) : 0.0;
        // The window averages one half, so a full-scale sine in both channels peaks near n / 4, or
        // 256 for n = 1024. The loudness limit in dominant_pitches() has to be read on that scale.
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                 static_cast<double>(n));
        x[i] = mono * hann;
    }
    fft(x);
    std::vector<double> magnitude(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) magnitude[k] = std::abs(x[k]);
    return magnitude;
}

}  // namespace

Stereo load_raw_stereo16(const std::string& path, double rate) {
    Stereo s;
    s.rate = rate;
    std::ifstream in(path, std::ios::binary);
    int16_t frame[2];
    // A trailing partial frame fails the read and is dropped; a file that did not open yields no
    // frames.
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) {
        s.left.push_back(frame[0] / 32768.0);
        s.right.push_back(frame[1] / 32768.0);
    }
    return s;
}

Stereo load_sound_file(const std::string& path) {
    Stereo s;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return s;
    s.rate = info.samplerate;
    std::vector<float> buffer(static_cast<size_t>(info.channels) * 4096);
    sf_count_t n;
    // libsndfile counts frames here, not single values, which is why the buffer holds 4096 times
    // the channel count. Channels after the second are ignored.
    while ((n = sf_readf_float(file, buffer.data(), 4096)) > 0) {
        for (sf_count_t i = 0; i < n; ++i) {
            const float* f = &buffer[static_cast<size_t>(i * info.channels)];
            s.left.push_back(static_cast<double>(f[0]));
            s.right.push_back(static_cast<double>(info.channels > 1 ? f[1] : f[0]));
        }
    }
    sf_close(file);
    return s;
}

Stereo slice(const Stereo& s, double start, double length) {
    Stereo out;
    out.rate = s.rate;
    // A negative start is moved to 0 without shortening the length. Clamping to the frame count
    // keeps `from` at or below `to`, so a start past the end gives an empty slice.
    const size_t from = std::min(s.frames(), static_cast<size_t>(std::max(0.0, start) * s.rate));
    const size_t to = std::min(s.frames(), from + static_cast<size_t>(length * s.rate));
    out.left.assign(s.left.begin() + static_cast<std::ptrdiff_t>(from),
                    s.left.begin() + static_cast<std::ptrdiff_t>(to));
    out.right.assign(s.right.begin() + static_cast<std::ptrdiff_t>(from),
                     s.right.begin() + static_cast<std::ptrdiff_t>(to));
    return out;
}

double first_sound(const Stereo& s, double threshold) {
    const size_t window = 64;
    for (size_t start = 0; start + window <= s.frames(); start += window) {
        double peak = 0;
        for (size_t i = start; i < start + window; ++i) {
            peak = std::max(
                peak, static_cast<double>(std::max(std::fabs(s.left[i]), std::fabs(s.right[i]))));
        }
        // Returns the start of the window, not the exact frame, so the time can be up to 63 frames
        // early.
        if (peak > threshold) return static_cast<double>(start) / s.rate;
    }
    return -1;
}

std::vector<double> onset_strength(const Stereo& s) {
    const size_t n = 1024;
    std::vector<double> flux;
    std::vector<double> previous;
    // Compressed magnitudes: loud and quiet notes both count, the noise floor does not.
    const double scale = 1000.0 / static_cast<double>(n);
    for (size_t start = 0; start + n <= s.frames(); start += kOnsetHop) {
        std::vector<double> m = spectrum(s, start, n);
        for (double& v : m) v = std::log1p(scale * v);
        double rise = 0;
        if (!previous.empty()) {
            // Only rises are summed, so a fading note does not cancel a new one. Bin 0, the
            // constant offset, is left out, and the first frame scores 0 because it has no
            // predecessor.
            for (size_t k = 1; k < m.size(); ++k) rise += std::max(0.0, m[k] - previous[k]);
        }
        flux.push_back(rise);
        previous = std::move(m);
    }
    return flux;
}

Lag best_lag(const std::vector<double>& a, const std::vector<double>& b, size_t from, size_t length,
             int max_lag) {
    // -2 lies below any correlation, so the first shift tried always replaces it. On a tie the
    // earlier, more negative shift stays.
    Lag best{0, -2};
    for (int shift = -max_lag; shift <= max_lag; ++shift) {
        std::vector<double> x, y;
        for (size_t i = from; i < from + length; ++i) {
            const long j = static_cast<long>(i) + shift;
            // Pairs that fall outside either list are skipped together, which keeps x and y
            // aligned. A positive shift means that b runs later than a.
            if (i >= a.size() || j < 0 || static_cast<size_t>(j) >= b.size()) continue;
            x.push_back(a[i]);
            y.push_back(b[static_cast<size_t>(j)]);
        }
        const double c = correlation(x, y);
        if (c > best.correlation) best = Lag{shift, c};
    }
    return best;
}

std::vector<double> dominant_pitches(const Stereo& s, size_t window, size_t hop) {
    std::vector<double> pitches;
    for (size_t start = 0; start + window <= s.frames(); start += hop) {
        const std::vector<double> m = spectrum(s, start, window);
        // Above 60 Hz, where the tune's notes lie.
        const size_t low = static_cast<size_t>(60.0 * static_cast<double>(window) / s.rate);
        size_t best = low;
        double total = 0;
        // Stops one bin short of the last so that the peak always has a right neighbour for the
        // parabola.
        for (size_t k = low; k + 1 < m.size(); ++k) {
            total += m[k];
            if (m[k] > m[best]) best = k;
        }
        const double mean = total / static_cast<double>(m.size() - low);
        // A maximum in the lowest bin may be just the flank of something deeper, and it is
        // refused. The second test drops peaks under about 0.004 of full scale, the third those
        // that barely stand out from the mean.
        if (best <= low || m[best] < 1e-3 * static_cast<double>(window) || m[best] < 20 * mean) {
            pitches.push_back(0);
            continue;
        }
        // Parabola through the log magnitudes of the peak and its neighbours.
        const double a = std::log(m[best - 1]), b = std::log(m[best]), c = std::log(m[best + 1]);
        // The vertex of the parabola in bins, leaning towards the stronger neighbour: a = 1, b =
        // 3, c = 2 gives 0.5 * -1 / -3, about +0.17.
        const double offset = 0.5 * (a - c) / (a - 2 * b + c);
        pitches.push_back((static_cast<double>(best) + offset) * s.rate /
                          static_cast<double>(window));
    }
    return pitches;
}

std::vector<double> balances(const Stereo& s, size_t window) {
    std::vector<double> result;
    for (size_t start = 0; start + window <= s.frames(); start += window) {
        double l = 0, r = 0;
        for (size_t i = start; i < start + window; ++i) {
            l += s.left[i] * s.left[i];
            r += s.right[i] * s.right[i];
        }
        // Runs from -1 (right only) to 1 (left only). Energies are squares, so a left side twice
        // as strong in amplitude gives (4 - 1) / (4 + 1) = 0.6. Silence counts as centred.
        result.push_back(l + r > 0 ? (l - r) / (l + r) : 0.0);
    }
    return result;
}

std::vector<double> levels_db(const Stereo& s, size_t window) {
    std::vector<double> result;
    for (size_t start = 0; start + window <= s.frames(); start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i) {
            const double mono = 0.5 * (s.left[i] + s.right[i]);
            sum += mono * mono;
        }
        // The small constant keeps the logarithm finite: digital silence comes out at -120 dB.
        result.push_back(10 * std::log10(1e-12 + sum / static_cast<double>(window)));
    }
    return result;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const size_t n = std::min(a.size(), b.size());
    if (n < 2) return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    // Removing the means and dividing by the spread makes the result independent of gain and
    // offset. A constant list has no spread and yields 0 instead of a division by zero.
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

}  // namespace kvt::test
