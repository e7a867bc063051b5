// soak_main.cpp - kvt_soak: hours of virtual playback as fast as the machine goes, with the
// player's invariants checked after every timer interrupt and the memory use watched.
//
// Usage: kvt_soak [--seconds N] [--seed S] SONG...   (SONG: a KVT image or an XM module)
//
// The songs play in turn on the test machine with a card, its record of accesses off (about
// one microsecond of virtual time per port access). Between stretches of play the soak does
// what programs do: player_stop and player_play at another start position (also at and beyond
// the order count), player_set_volume (also above 64), player_init again on the same image.
// After every interrupt the state must keep the rules of player/hosted/invariants.h; the work
// area's interrupt stack region is painted first and must stay so, since on this hosted build
// the tick runs on the program's own stack (the deepest that stack reaches during one interrupt
// is measured and printed as well). Every 10 seconds a line reports the progress and the
// resident memory; memory above the level of the first two minutes (by 4 MiB) ends the soak
// with a failure.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "player/hosted/invariants.h"
#include "player/inspect.h"
#include "player/player.h"
#include "songimage/validate.h"
#include "testmachine/test_machine.h"
#include "xm/convert.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SoakSong {
    std::string name;
    std::vector<uint8_t> image;
};

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool load(const char* path, SoakSong& song) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", path);
        return false;
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    song.name = path;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "KVT", 4) == 0) {
        song.image = std::move(bytes);
    } else {
        try {
            const kvt::ImageBytes image = kvt::xm::convert_xm(bytes).image;
            song.image.assign(image.begin(), image.end());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", path, e.what());
            return false;
        }
    }
    if (auto fault = kvt::find_image_fault(song.image)) {
        std::fprintf(stderr, "%s: %s\n", path, fault->c_str());
        return false;
    }
    return true;
}

// The deepest the program's stack goes during one call, measured by painting: a frame below the
// caller's paints a region and returns, the call runs from the caller at the same depth and
// overwrites the region as deep as it goes, and the lowest changed byte tells. Main thread
// only; approximate within a frame or two.
constexpr size_t kProbeBytes = 256 * 1024;
constexpr uint8_t kProbePaint = 0x5A;

struct Probe {
    uintptr_t low = 0, high = 0;
};

__attribute__((noinline)) Probe paint_stack_below() {
    auto* region = static_cast<volatile uint8_t*>(__builtin_alloca(kProbeBytes));
    for (size_t i = 0; i < kProbeBytes; ++i) region[i] = kProbePaint;
    const auto low = reinterpret_cast<uintptr_t>(region);
    return {low, low + kProbeBytes};
}

size_t deepest_use(const Probe& probe) {
    const auto* p = reinterpret_cast<const volatile uint8_t*>(probe.low);
    size_t i = 0;
    while (i < kProbeBytes && p[i] == kProbePaint) ++i;
    return kProbeBytes - i;
}

struct Counters {
    uint64_t interrupts = 0;
    uint64_t plays = 0;
    uint64_t inits = 0;
    uint64_t virtualCounts = 0;
    size_t deepestStack = 0;
};

[[noreturn]] void fail(const std::string& name, const Counters& n, const std::string& what) {
    std::fprintf(stderr, "kvt_soak: %s, after %llu interrupts: %s\n", name.c_str(),
                 static_cast<unsigned long long>(n.interrupts), what.c_str());
    std::exit(1);
}

// Lets `interrupts` timer interrupts happen, one at a time, checking the state after each.
void play_for(kvt::TestMachine& machine, const std::string& name, std::span<const uint8_t> image,
              uint32_t interrupts, Counters& n) {
    for (uint32_t i = 0; i < interrupts; ++i) {
        const uint64_t step = kvt::inspect::timer_period();
        if ((n.interrupts & 0x3FF) == 0) {
            const Probe probe = paint_stack_below();
            machine.advance(step);
            const size_t used = deepest_use(probe);
            if (used > n.deepestStack) n.deepestStack = used;
        } else {
            machine.advance(step);
        }
        ++n.interrupts;
        n.virtualCounts += step;
        if (auto fault = kvt::inspect::find_invariant_breach(image)) {
            fail(name, n, *fault);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3600;
    unsigned seed = 1;
    std::vector<SoakSong> songs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (arg == "-h" || arg == "--help") {
            std::puts("usage: kvt_soak [--seconds N] [--seed S] SONG...");
            return 0;
        } else {
            SoakSong song;
            if (!load(argv[i], song)) return 1;
            songs.push_back(std::move(song));
        }
    }
    if (songs.empty()) {
        std::fputs("usage: kvt_soak [--seconds N] [--seed S] SONG...\n", stderr);
        return 2;
    }

    std::mt19937 random(seed);
    auto pick = [&](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(random);
    };
    // A fresh machine for every turn: the test machine keeps a record of every interrupt it
    // delivered, which would otherwise grow with the soak and hide the player's own memory use.
    std::optional<kvt::TestMachine> machine;
    std::vector<uint8_t> area(PLAYER_WORK_AREA_SIZE);
    Counters n;
    const auto start = Clock::now();
    auto next_report = start;
    long baseline_kib = 0;
    long highest_kib = 0;

    for (size_t turn = 0;; ++turn) {
        const SoakSong& song = songs[turn % songs.size()];
        // The image is used in place (its samples may be decoded there): each turn starts
        // from the bytes the file gave.
        std::vector<uint8_t> image = song.image;
        // Memory is sampled between turns, with no machine in existence: what remains is the
        // program's own.
        machine.reset();
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (now >= next_report || elapsed >= seconds) {
            next_report = now + std::chrono::seconds(10);
            const long kib = resident_kib();
            // The resident size swings with the song of the turn (its image, its conversion,
            // what the allocator keeps); the highest of the first two minutes is the level.
            const bool warming_up = elapsed < 120;
            if (warming_up && kib > baseline_kib) baseline_kib = kib;
            if (kib > highest_kib) highest_kib = kib;
            std::printf(
                "%7.0f s: %.2f h of music, %llu interrupts, %llu plays, %llu inits, "
                "resident %ld KiB, deepest stack of an interrupt %zu bytes\n",
                elapsed, static_cast<double>(n.virtualCounts) / 1193182.0 / 3600.0,
                static_cast<unsigned long long>(n.interrupts),
                static_cast<unsigned long long>(n.plays), static_cast<unsigned long long>(n.inits),
                kib, n.deepestStack);
            std::fflush(stdout);
            // By then every buffer has reached its size; growth beyond the level is a leak.
            if (!warming_up && kib > baseline_kib + 4096) {
                fail(song.name, n,
                     "resident memory grew from " + std::to_string(baseline_kib) + " KiB to " +
                         std::to_string(kib) + " KiB");
            }
        }
        if (elapsed >= seconds) break;
        machine.emplace();
        machine->set_access_cost(1);
        machine->set_recording(false);      // nothing here reads the record
        const uint32_t inits = pick(1, 2);  // now and then init twice on the same image
        for (uint32_t init = 0; init < inits; ++init) {
            if (player_init(PLAYER_OPTION_PORT_GIVEN | 0x220, area.data(), 65536, image.data()) !=
                1) {
                fail(song.name, n, "player_init refused an image that the validator accepted");
            }
            ++n.inits;
            kvt::inspect::paint_interrupt_stack();
            const uint32_t orders = kvt::inspect::position().orders;
            for (uint32_t round = pick(2, 6); round > 0; --round) {
                const uint32_t kind = pick(0, 3);
                const uint32_t position = kind == 0   ? 0
                                          : kind == 1 ? pick(0, orders - 1)
                                          : kind == 2 ? orders + pick(0, 300)
                                                      : 0xFFFFFFFFu;
                player_play(position);
                ++n.plays;
                for (uint32_t stretch = pick(1, 4); stretch > 0; --stretch) {
                    play_for(*machine, song.name, image, pick(100, 20000), n);
                    player_set_volume(static_cast<uint8_t>(pick(0, 80)));
                }
                player_stop();
            }
        }
    }
    std::printf("soak passed: every invariant held after %llu interrupts; memory flat at %ld KiB\n",
                static_cast<unsigned long long>(n.interrupts), highest_kib);
    return 0;
}
