// audio_features.h - what a listener would notice in a stereo recording, measured so that two
// renders of one song by different mixers can be compared: when notes start, the pitch that
// dominates each stretch, the balance between left and right, and the loudness over time.
#ifndef KVT_TESTS_DOS_AUDIO_FEATURES_H
#define KVT_TESTS_DOS_AUDIO_FEATURES_H

#include <string>
#include <vector>

namespace kvt::test {

struct Stereo {
    double rate = 44100;
    std::vector<double> left, right;
    size_t frames() const { return left.size(); }
};

// Raw signed 16-bit little-endian stereo (what SDL's disk audio writes). Empty on failure.
Stereo load_raw_stereo16(const std::string& path, double rate);
// Any file libsndfile reads; mono is duplicated to both sides. Empty on failure.
Stereo load_sound_file(const std::string& path);

// The part from `start` seconds on, `length` seconds long (shorter at the end).
Stereo slice(const Stereo& s, double start, double length);

// Seconds at which the sound first rises above `threshold` (relative to full scale) in a
// short window: where the music starts. -1 when it never does.
double first_sound(const Stereo& s, double threshold);

// How strongly new sound starts, per step of kOnsetHop samples: the spectral flux, the sum
// of the rises of the compressed magnitude spectrum from one short frame to the next.
constexpr size_t kOnsetHop = 128;
std::vector<double> onset_strength(const Stereo& s);

// The shift of b against a, in entries within +-max_lag, at which the stretch
// a[from .. from + length) matches b best (normalised cross-correlation), and that
// correlation.
struct Lag {
    int shift = 0;
    double correlation = 0;
};
Lag best_lag(const std::vector<double>& a, const std::vector<double>& b, size_t from, size_t length,
             int max_lag);

// The strongest spectral peak (Hz, interpolated) of the mono sum in windows of `window`
// samples at `hop` sample steps; 0 for a window without a clear peak or too quiet.
std::vector<double> dominant_pitches(const Stereo& s, size_t window, size_t hop);

// Per window of `window` samples: (L - R) / (L + R) of the energies, and the level in dB of
// full scale of the mono sum.
std::vector<double> balances(const Stereo& s, size_t window);
std::vector<double> levels_db(const Stereo& s, size_t window);

// Pearson correlation of the first min(a, b) entries.
double correlation(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace kvt::test

#endif
