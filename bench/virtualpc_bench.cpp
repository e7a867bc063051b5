// virtualpc_bench.cpp - seconds of music the virtual PC renders per second of CPU.
//
// Songs of 10 and 32 channels with a note sounding on every channel all the time (a looped
// sample, new notes every 8 rows), played through the entry points and recorded to a WAV
// file at 44.1 kHz: the player, the card emulation, the resampler and the file together.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "player/player.h"
#include "songimage/image_writer.h"
#include "songimage/song.h"
#include "virtualpc/virtual_pc.h"

namespace {

constexpr double kSecondsPerRun = 10.0;

std::vector<uint8_t> sustained_song(uint32_t channels) {
    kvt::Song song;
    song.channelCount = channels;
    song.flags = 0x01;
    song.initialTempo = 140;
    song.minPeriod = -(48 * 256);
    song.maxPeriod = 48 * 256;
    song.orders = {0};
    kvt::SongPattern pattern;
    pattern.rows.resize(64);
    for (uint32_t row = 0; row < 64; row += 8) {
        for (uint8_t c = 0; c < channels; ++c) {
            kvt::SongEvent e;
            e.channel = c;
            e.note = static_cast<uint8_t>(25 + (c * 7 + row) % 48);
            e.instrument = 1;
            pattern.rows[row].push_back(e);
        }
    }
    song.patterns.push_back(pattern);
    for (uint32_t c = 0; c < channels; ++c) song.channelPanning[c] = static_cast<uint8_t>(c * 8);
    kvt::SongInstrument ins;
    kvt::SongSample s;
    constexpr uint32_t kLength = 2048;
    s.end = kLength;
    s.voiceMode = 0x08;
    s.volume = 12;
    ins.samples.push_back(s);
    song.instruments.push_back(ins);
    for (uint32_t i = 0; i <= kLength; ++i) {
        const double t = 2 * M_PI * (i % kLength) / 64.0;
        const double x = 0.6 * std::sin(t) + 0.3 * std::sin(3 * t + 0.5);
        song.sampleData.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(x * 120))));
    }
    song.sample8Count = static_cast<uint32_t>(song.sampleData.size());
    return kvt::write_image(song);
}

void render_song(benchmark::State& state) {
    const uint32_t channels = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> image = sustained_song(channels);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kvt-bench-" + std::to_string(getpid()) + ".wav"))
                                 .string();
    alignas(8) static uint8_t work[PLAYER_WORK_AREA_SIZE];
    for (auto _ : state) {
        std::vector<uint8_t> copy = image;
        kvt::VirtualPcOptions o;
        o.sound = kvt::SoundOut::File;
        o.outputPath = path;
        o.environment = std::vector<std::string>{};
        kvt::VirtualPc pc(o);
        pc.attach();
        player_init(0, work, 65536, copy.data());
        player_play(0);
        pc.advance(static_cast<uint64_t>(kSecondsPerRun * kvt::VirtualPc::kCountsPerSecond));
        player_stop();
        if (!pc.finish()) state.SkipWithError(pc.error().c_str());
    }
    std::remove(path.c_str());
    // Divided by the CPU time: seconds of music per second of CPU.
    state.counters["music_s_per_cpu_s"] = benchmark::Counter(
        kSecondsPerRun * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(render_song)->Arg(10)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
