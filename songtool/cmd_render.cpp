// cmd_render.cpp - kvt render SONG -o OUT.wav|.flac
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "player/work_area.h"
#include "songtool/commands.h"
#include "songtool/player_session.h"
#include "songtool/song_loop.h"

namespace kvt::tool {
namespace {

constexpr const char* kUsage =
    "usage: kvt render [options] SONG -o OUT.wav|OUT.flac\n"
    "Renders a song as the card plays it, to a 16-bit stereo WAV or FLAC file: once through\n"
    "(up to where it loops back) or for a given time. The same input gives the same bytes.\n"
    "  -o, --output FILE    the output file; .wav or .flac\n"
    "  -t, --time SECONDS   render this long instead of once through\n"
    "  -s, --start POS      start at order position POS (default 0)\n"
    "  -r, --rate HZ        sample rate of the file (default 44100)\n"
    "  --volume M           player_set_volume M (0..64) before playing\n"
    "  --gain DB            the card's output level in dB (-60..40, default 0: as the card\n"
    "                       plays); -v says how many samples clipped\n"
    "  --no-card            run without a card (a silent file)\n"
    "  --card-memory SIZE, --fit, --clamp-loops, --mix-stereo   for XM songs, as for convert\n"
    "  -q, --quiet          no warnings, no progress bar\n"
    "  -v, --verbose        say where the song looped and how long the file is\n"
    "  -h, --help           this text\n";

// Once through never takes longer than this; a song that has not looped by then is cut.
constexpr double kLongestSong = 3600;

bool ends_with(std::string s, const std::string& suffix) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void draw_progress(double fraction, double seconds) {
    const int width = 40;
    const int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * width);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% %2d:%02d", filled,
                 "########################################", width - filled, "",
                 static_cast<int>(fraction * 100), static_cast<int>(seconds) / 60,
                 static_cast<int>(seconds) % 60);
    std::fflush(stderr);
}

}  // namespace

int run_render(const Args& argv) {
    const ParsedArgs args = parse_args(argv, song_options({{"output", 'o', true},
                                                           {"time", 't', true},
                                                           {"start", 's', true},
                                                           {"rate", 'r', true},
                                                           {"volume", 0, true},
                                                           {"gain", 0, true},
                                                           {"no-card", 0, false}}));
    if (args.has("help")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const std::string& songPath = the_song(args);
    const auto out = args.get("output");
    if (!out) throw UsageError("no output file given (-o OUT.wav or -o OUT.flac)");
    if (!ends_with(*out, ".wav") && !ends_with(*out, ".flac")) {
        throw UsageError("the output file must end in .wav or .flac: " + *out);
    }
    SessionOptions options;
    options.card = !args.has("no-card");
    options.sound = SoundOut::File;
    options.outputPath = *out;
    options.sampleRate = parse_uint("--rate", args.get("rate").value_or("44100"), 8000, 192000);
    if (auto v = args.get("volume"))
        options.volume = static_cast<uint8_t>(parse_uint("--volume", *v, 0, 64));
    if (auto g = args.get("gain")) options.gainDb = parse_decibels("--gain", *g);
    const uint32_t start = parse_uint("-s", args.get("start").value_or("0"), 0, 255);
    const std::optional<double> seconds =
        args.get("time") ? std::optional<double>(parse_seconds("-t", *args.get("time")))
                         : std::nullopt;
    const bool quiet = args.has("quiet");
    const bool progress = !quiet && isatty(2);

    LoadedSong song = load_song(songPath, conversion_options(args));
    report_loading(song, quiet);
    PlayerSession session(std::move(song.image), options, song.path);

    LoopDetector loop;
    bool looped = false;
    uint32_t highest_order = 0;
    std::vector<uint8_t> counts(session.channel_count());
    session.on_tick([&](uint64_t) {
        const PlayerState& s = state();
        if (seconds || looped || !s.rowTick) return;
        for (uint32_t c = 0; c < counts.size(); ++c) counts[c] = work_area().channels[c].loopCount;
        highest_order = std::max(highest_order, s.orderPosition);
        if (loop.revisits(s.orderPosition, s.currentRow, counts)) looped = true;
    });
    session.play(start);

    VirtualPc& pc = session.pc();
    const uint32_t rate = pc.sample_rate();
    // The file and -t both start at player_play, the song's own time (the card upload of
    // player_init is left out). Time is measured on the machine's clock, not in frames: the
    // resampler still holds some frames when the time is up, and they come out when the file
    // is finished.
    const uint64_t played = pc.now();
    const uint64_t limit = played + static_cast<uint64_t>((seconds ? *seconds : kLongestSong) *
                                                          VirtualPc::kCountsPerSecond);
    const uint64_t step = VirtualPc::kCountsPerSecond / 200;  // once through stops within 5 ms
    uint64_t next_draw = 0;
    while (pc.now() < limit && !looped) {
        pc.advance(std::min<uint64_t>(step, limit - pc.now()));
        if (progress && pc.now() >= next_draw) {
            const double done = seconds ? double(pc.now() - played) / double(limit - played)
                                        : double(highest_order + 1) / double(session.order_count());
            draw_progress(done, double(pc.now() - played) / VirtualPc::kCountsPerSecond);
            next_draw = pc.now() + VirtualPc::kCountsPerSecond / 10;
        }
    }
    if (progress) {
        draw_progress(1.0, double(pc.now() - played) / VirtualPc::kCountsPerSecond);
        std::fputc('\n', stderr);
    }
    session.finish();
    if (args.has("verbose")) {
        const PlayerState& s = state();
        std::fprintf(stderr, "%s: %.2f seconds at %u Hz%s; %llu samples clipped\n", out->c_str(),
                     double(pc.sink_frames()) / rate, rate,
                     looped ? (", looped back to order " + std::to_string(s.orderPosition) +
                               " row " + std::to_string(s.currentRow))
                                  .c_str()
                            : "",
                     static_cast<unsigned long long>(pc.clipped_samples()));
    }
    if (!seconds && !looped && !quiet) {
        std::fprintf(stderr, "%s: warning: the song did not loop within %d minutes; cut there\n",
                     songPath.c_str(), static_cast<int>(kLongestSong / 60));
    }
    return kExitOk;
}

}  // namespace kvt::tool
