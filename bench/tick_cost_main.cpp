// tick_cost_main.cpp - plays a song on the null card, one timer interrupt at a time, so that
// the cost of the player's tick can be counted apart from any card emulation.
//
//     kvt_tick_cost SONG.kvt [SECONDS]
//
// Loads the image, starts it with a card at 0x220 (the null card of null_host.cpp), and
// delivers timer interrupts until SECONDS of song time (default 60) have passed. Prints one
// line of key=value fields: the song's channel count, the ticks computed, the song time, the
// port accesses per tick and the heap allocations made while the song played (the player and
// the driver make none; anything else is a fault). Run it under callgrind with
// --toggle-collect on sequencer_tick and gus_update_voices to count the tick's instructions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/null_host.h"
#include "player/inspect.h"
#include "player/player.h"

namespace {

constexpr uint32_t kCardPort = 0x220;
constexpr uint32_t kLongestPeriod = 65536;
constexpr double kCountsPerSecond = 1193182.0;

alignas(16) uint8_t workArea[PLAYER_WORK_AREA_SIZE];

bool read_file(const char* path, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kvt_tick_cost SONG.kvt [SECONDS]\n");
        return 2;
    }
    const char* path = argv[1];
    const double seconds = argc == 3 ? std::atof(argv[2]) : 60.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "kvt_tick_cost: %s: not a number of seconds\n", argv[2]);
        return 2;
    }
    std::vector<uint8_t> image;
    if (!read_file(path, image) || image.empty()) {
        std::fprintf(stderr, "kvt_tick_cost: %s: cannot read the file\n", path);
        return 1;
    }
    image.resize(image.size() + 16);  // headroom: the player reads the image in place
    if (player_init(PLAYER_OPTION_PORT_GIVEN | kCardPort, workArea, kLongestPeriod, image.data()) ==
        0) {
        std::fprintf(stderr, "kvt_tick_cost: %s: not a KVT image\n", path);
        return 1;
    }
    player_play(0);

    const uint64_t end = static_cast<uint64_t>(seconds * kCountsPerSecond);
    uint64_t elapsed = 0;
    const uint64_t ticksBefore = kvt::bench::ticks_run();
    kvt::bench::reset_port_counts();
    kvt::bench::arm_allocation_counter();
    while (elapsed < end) {
        // The interval that ends with this interrupt (the null host delivers no nested
        // interrupts); the interrupt computes a tick when it reaches a tick boundary.
        elapsed += kvt::inspect::timer_period();
        timer_interrupt();
    }
    const uint64_t ticks = kvt::bench::ticks_run() - ticksBefore;
    const uint64_t allocations = kvt::bench::disarm_allocation_counter();
    const kvt::bench::PortCounts ports = kvt::bench::port_counts();
    player_stop();

    const double perTick = ticks == 0 ? 0.0 : 1.0 / static_cast<double>(ticks);
    std::printf(
        "channels=%u ticks=%llu seconds=%.3f port_writes_per_tick=%.2f "
        "port_reads_per_tick=%.2f delay_reads_per_tick=%.2f ramp_wait_reads_per_tick=%.2f "
        "allocations=%llu\n",
        static_cast<unsigned>(kvt::inspect::position().channels),
        static_cast<unsigned long long>(ticks), static_cast<double>(elapsed) / kCountsPerSecond,
        static_cast<double>(ports.writes) * perTick, static_cast<double>(ports.reads) * perTick,
        static_cast<double>(ports.delayReads) * perTick,
        static_cast<double>(ports.rampWaitReads) * perTick,
        static_cast<unsigned long long>(allocations));
    return allocations == 0 ? 0 : 3;
}
