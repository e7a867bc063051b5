// audio_match_test.cpp - DOSBox's own card emulation against our virtual PC: the first 20
// seconds of the demo tune, recorded from KVTDEMO.EXE in DOSBox and rendered by kvtdemo,
// must carry the same notes at the same times and pitches, on the same sides, with levels
// that follow each other. The two mixers differ in gain and pan law, so only features that
// survive those differences are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/dos/audio_features.h"
#include "tests/dos/dosbox_run.h"

namespace kvt::test {
namespace {

#ifdef KVT_HOSTED_DEMO

constexpr double kSpan = 20.0;               // seconds compared
constexpr double kTick = 16952.0 / 1193182;  // one tick at the tune's tempo 176
constexpr double kLead = 0.05;               // kept before the first sound

struct Renders {
    Stereo dosbox, ours;
};

// Both renders, each from just before its first sound. DOSBox's own capture is used: it is
// exact in emulated time, where SDL's disk audio follows the wall clock and its recording
// slips by tens of milliseconds over 20 seconds.
Renders record_both() {
    Renders r;
    const std::string dir = run_folder("demo_audio_capture");
    const std::string capture = dir + ".wav";
    const std::string wav = dir + "_ours.wav";
    // The key comes after 21 s; the capture starts with the program.
    const DosRun run =
        run_in_dosbox("KVTDEMO.EXE", "demo_audio_capture", {"--key", "210", "--capture", capture});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string command = std::string(KVT_HOSTED_DEMO) + " --output '" + wav +
                                "' --key-after 21 </dev/null >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const Stereo dosbox = load_sound_file(capture);
    const Stereo ours = load_sound_file(wav);
    const double dosbox_start = first_sound(dosbox, 0.002);
    const double our_start = first_sound(ours, 0.002);
    EXPECT_GE(dosbox_start, 0) << "DOSBox recorded silence";
    EXPECT_GE(our_start, 0) << "the virtual PC rendered silence";
    r.dosbox = slice(dosbox, dosbox_start - kLead, kSpan);
    r.ours = slice(ours, our_start - kLead, kSpan);
    return r;
}

TEST(DemoAudioInDosbox, MatchesTheVirtualPcRender) {
    const Renders r = record_both();
    ASSERT_GT(r.dosbox.frames(), static_cast<size_t>(0.95 * kSpan * 44100));
    ASSERT_GT(r.ours.frames(), static_cast<size_t>(0.95 * kSpan * 44100));

    // Onsets: in every stretch of two seconds the note starts of both renders line up best
    // without a shift of a tick or more, so the songs keep time together from the first note.
    const std::vector<double> ours_on = onset_strength(r.ours);
    const std::vector<double> dosbox_on = onset_strength(r.dosbox);
    const size_t stretch = static_cast<size_t>(2.0 * 44100 / kOnsetHop);
    const int tick_steps = static_cast<int>(kTick * 44100 / kOnsetHop);
    for (size_t from = 0; from + stretch <= ours_on.size(); from += stretch) {
        const Lag lag = best_lag(ours_on, dosbox_on, from, stretch, 4 * tick_steps);
        const double at = static_cast<double>(from * kOnsetHop) / 44100;
        std::printf("onsets from %4.1f s: shift %+.1f ms, correlation %.3f\n", at,
                    lag.shift * 1000.0 * kOnsetHop / 44100, lag.correlation);
        EXPECT_LT(std::abs(lag.shift), tick_steps) << "from " << at << " s";
        EXPECT_GE(lag.correlation, 0.6) << "from " << at << " s";
    }

    // Pitches: the dominant peak of each stretch lies on the same note, within a few cents.
    const std::vector<double> ours_f = dominant_pitches(r.ours, 8192, 4096);
    const std::vector<double> dosbox_f = dominant_pitches(r.dosbox, 8192, 4096);
    std::vector<double> cents;
    size_t voiced = 0;
    for (size_t i = 0; i < std::min(ours_f.size(), dosbox_f.size()); ++i) {
        if (ours_f[i] <= 0) continue;
        ++voiced;
        if (dosbox_f[i] <= 0) continue;
        const double c = 1200 * std::log2(dosbox_f[i] / ours_f[i]);
        if (std::fabs(c) < 50) cents.push_back(std::fabs(c));
    }
    ASSERT_GT(voiced, 20u);
    std::sort(cents.begin(), cents.end());
    const double same_note = static_cast<double>(cents.size()) / static_cast<double>(voiced);
    const double median_cents = cents.empty() ? 1e9 : cents[cents.size() / 2];
    std::printf("pitch: same note in %.3f of %zu windows, median %.2f cents\n", same_note, voiced,
                median_cents);
    EXPECT_GE(same_note, 0.7);
    EXPECT_LE(median_cents, 5.0);

    // Sides: where our render leans clearly to one side, DOSBox's leans the same way.
    // DOSBox plays pans 0 and 15 on both sides at full volume, so a hard-panned stretch may
    // come out centred there: it must not lean the other way.
    const std::vector<double> ours_b = balances(r.ours, 4410);
    const std::vector<double> dosbox_b = balances(r.dosbox, 4410);
    size_t leaning = 0, same_side = 0;
    for (size_t i = 0; i < std::min(ours_b.size(), dosbox_b.size()); ++i) {
        if (std::fabs(ours_b[i]) < 0.2) continue;
        ++leaning;
        if (ours_b[i] * dosbox_b[i] > -0.01) ++same_side;
    }
    std::printf("balance: %zu leaning windows, same side %zu, correlation %.3f\n", leaning,
                same_side, correlation(ours_b, dosbox_b));
    EXPECT_EQ(same_side, leaning);
    EXPECT_GE(correlation(ours_b, dosbox_b), 0.7);

    // Levels: the loudness curves follow each other.
    const double level_match = correlation(levels_db(r.ours, 4410), levels_db(r.dosbox, 4410));
    std::printf("levels: correlation %.3f\n", level_match);
    EXPECT_GE(level_match, 0.85);
}

#endif

}  // namespace
}  // namespace kvt::test
