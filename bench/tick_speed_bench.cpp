// tick_speed_bench.cpp - Google Benchmark: wall time of the player's tick on the null card.
//
//     kvt_tick_speed_bench [benchmark flags] SONG.kvt...
//
// One benchmark per song: each iteration is one timer interrupt that computes a tick
// (gus_update_voices, then sequencer_tick) against the card stand-in of null_host.cpp. The
// song restarts from its first order whenever it has played 60 seconds, so every figure is
// an average over the song's first minute. Counters: ticks, and ticks times channels, that
// this machine computes in a second. callgrind's counts (bench/run.sh) are the figures that do
// not depend on the machine's load; this is the same work timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/null_host.h"
#include "player/inspect.h"
#include "player/player.h"

namespace {

constexpr uint32_t kCardPort = 0x220;
constexpr uint32_t kLongestPeriod = 65536;
constexpr uint64_t kMinuteOfCounts = 60ull * 1193182ull;

alignas(16) uint8_t workArea[PLAYER_WORK_AREA_SIZE];

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

void tick(benchmark::State& bench, const std::string& path) {
    const std::vector<uint8_t> original = read_file(path);
    if (original.empty()) {
        bench.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    // player_init decodes the samples in place, so each start works on a fresh copy.
    std::vector<uint8_t> image;
    uint64_t elapsed = 0;
    auto start = [&] {
        image = original;
        image.resize(image.size() + 16);
        if (player_init(PLAYER_OPTION_PORT_GIVEN | kCardPort, workArea, kLongestPeriod,
                        image.data()) == 0)
            return false;
        player_play(0);
        elapsed = 0;
        return true;
    };
    if (!start()) {
        bench.SkipWithError((path + " is not a KVT image").c_str());
        return;
    }
    for (auto _ : bench) {
        // Interrupts that only split a long tick are run too, but not counted as iterations.
        const uint64_t ticks = kvt::bench::ticks_run();
        do {
            elapsed += kvt::inspect::timer_period();
            timer_interrupt();
        } while (kvt::bench::ticks_run() == ticks);
        if (elapsed >= kMinuteOfCounts) {
            bench.PauseTiming();
            player_stop();
            start();
            bench.ResumeTiming();
        }
    }
    player_stop();
    const double channels = kvt::inspect::position().channels;
    bench.counters["ticks_per_s"] =
        benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
    bench.counters["channel_ticks_per_s"] = benchmark::Counter(
        static_cast<double>(bench.iterations()) * channels, benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvt_tick_speed_bench [benchmark flags] SONG.kvt...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        const std::string name = "tick/" + path.substr(path.find_last_of('/') + 1);
        benchmark::RegisterBenchmark(name.c_str(), tick, path);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
