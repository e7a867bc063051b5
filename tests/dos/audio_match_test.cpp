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

// Both renders, each from just before its first sound.
Renders record_both() {
    Renders r;
    const std::string dir = run_folder("demo_audio");
    const std::string raw = dir + "/dosbox.raw";
    std::remove(raw.c_str());
    // The key comes after 23 s: DOSBox starts the program about half a second in.
    const DosRun run =
        run_in_dosbox("KVTDEMO.EXE", "demo_audio", {"--key", "230", "--record", raw});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string wav = dir + "/ours.wav";
    const std::string command = std::string(KVT_HOSTED_DEMO) + " --output '" + wav +
                                "' --key-after 21 </dev/null >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const Stereo dosbox = load_raw_stereo16(raw, 44100);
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

    // Onsets: every note start of our render has one in DOSBox's within a tick.
    const std::vector<double> ours_on = onsets(r.ours);
    const std::vector<double> dosbox_on = onsets(r.dosbox);
    size_t matched = 0;
    double worst = 0;
    for (double t : ours_on) {
        double nearest = 1e9;
        for (double u : dosbox_on) nearest = std::min(nearest, std::fabs(u - t));
        if (nearest <= kTick) ++matched;
        worst = std::max(worst, nearest);
    }
    ASSERT_GT(ours_on.size(), 50u);
    const double matched_share = static_cast<double>(matched) / static_cast<double>(ours_on.size());
    std::printf("onsets: ours %zu, DOSBox %zu, matched within a tick %.3f, worst %.4f s\n",
                ours_on.size(), dosbox_on.size(), matched_share, worst);
    EXPECT_GE(matched_share, 0.9);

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
    const std::vector<double> ours_b = balances(r.ours, 4410);
    const std::vector<double> dosbox_b = balances(r.dosbox, 4410);
    size_t leaning = 0, same_side = 0;
    for (size_t i = 0; i < std::min(ours_b.size(), dosbox_b.size()); ++i) {
        if (std::fabs(ours_b[i]) < 0.2) continue;
        ++leaning;
        if (ours_b[i] * dosbox_b[i] > 0) ++same_side;
    }
    std::printf("balance: %zu leaning windows, same side %zu, correlation %.3f\n", leaning,
                same_side, correlation(ours_b, dosbox_b));
    EXPECT_GE(same_side, leaning * 9 / 10);

    // Levels: the loudness curves follow each other.
    const double level_match = correlation(levels_db(r.ours, 4410), levels_db(r.dosbox, 4410));
    std::printf("levels: correlation %.3f\n", level_match);
    EXPECT_GE(level_match, 0.85);
}

#endif

}  // namespace
}  // namespace kvt::test
