// cmd_render.cpp - kvt render SONG|DIR ... -o OUT.wav|OUT.flac|DIR/
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "files/output_target.h"
#include "player/inspect.h"
#include "songtool/commands.h"
#include "songtool/player_session.h"
#include "songtool/playlist.h"
#include "songtool/song_duration.h"

namespace kvt::tool {
namespace {

constexpr const char* kUsage =
    "usage: kvt render [options] SONG|DIR ... -o OUT.wav|OUT.flac|DIR/\n"
    "Renders songs as the card plays them, to 16-bit stereo WAV or FLAC files: each once\n"
    "through (up to where it ends, as kvt play ends it) or for a given time. The same input\n"
    "gives the same bytes. A directory gives the songs in it and below it, in the order of\n"
    "their names. Several songs go to one file each in the directory -o DIR/, or one after\n"
    "another into one file with --join.\n"
    "  -o, --output OUT     the output file (.wav or .flac), or a directory (DIR/); a WAV of\n"
    "                       more than 4 GiB of sound, as -t can ask for, is an RF64 file\n"
    "  --format wav|flac    the kind of the files written into a directory (default wav)\n"
    "  --join               all the songs into the one output file\n"
    "  --shuffle            the songs in a random order\n"
    "  -t, --time SECONDS   render each song this long instead of once through\n"
    "  -s, --start POS      start at order position POS (default 0)\n"
    "  -r, --rate HZ        sample rate of the file (default 44100)\n"
    "  --volume M           player_set_volume M (0..64) before playing\n"
    "  --gain DB            the card's output level in dB (-60..40, default 0: as the card\n"
    "                       plays); -v says how many samples clipped\n"
    "  --no-card            run without a card (a silent file)\n"
    "  --card-memory SIZE, --fit, --clamp-loops, --no-mix-stereo, --drop-channels\n"
    "                       for XM and MOD songs, as for convert\n"
    "  -q, --quiet          no warnings, no progress bar\n"
    "  -v, --verbose        say where each song ended and how long the file is, and list\n"
    "                       every conversion warning where it occurs\n"
    "  -h, --help           this text\n";

bool ends_with(std::string s, const std::string& suffix) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// `place` is the song's place in a list ("2/5 "), or empty for one song.
void draw_progress(const std::string& place, double fraction, double seconds) {
    const int width = 40;
    const int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * width);
    std::fprintf(stderr, "\r%s[%.*s%*s] %3d%% %2d:%02d", place.c_str(), filled,
                 "########################################", width - filled, "",
                 static_cast<int>(fraction * 100), static_cast<int>(seconds) / 60,
                 static_cast<int>(seconds) % 60);
    std::fflush(stderr);
}

struct RenderOptions {
    uint32_t start = 0;
    std::optional<double> seconds;
    bool quiet = false;
    bool progress = false;
    bool verbose = false;
    std::string place;  // the song's place in the list, for the progress bar
};

// Plays the song loaded in `session` once through or for the time asked, into its output.
void render_song(PlayerSession& session, const std::string& songPath, const RenderOptions& r) {
    SongEnd end(session.order_count());
    bool ended = false;
    uint32_t highest_order = 0;
    session.on_tick([&](uint64_t) {
        if (r.seconds || ended) return;
        highest_order = std::max(highest_order, inspect::position().order);
        if (tick_ends_song(end, session.channel_count())) ended = true;
    });
    VirtualPc& pc = session.pc();
    const uint64_t framesBefore = pc.sink_frames();
    const uint64_t clippedBefore = pc.clipped_samples();
    session.play(r.start);
    // The file and -t both start where the song's first notes reach the card (the card
    // upload and the silent lead-in are left out). Time is measured on the machine's clock,
    // not in frames: the resampler still holds some frames when the time is up, and they
    // come out when the file is finished.
    const uint64_t played = pc.now();
    const uint64_t limit = played + static_cast<uint64_t>((r.seconds ? *r.seconds : kLongestSong) *
                                                          VirtualPc::kCountsPerSecond);
    const uint64_t step = VirtualPc::kCountsPerSecond / 200;  // once through stops within 5 ms
    uint64_t next_draw = 0;
    while (pc.now() < limit && !ended) {
        pc.advance(std::min<uint64_t>(step, limit - pc.now()));
        if (r.progress && pc.now() >= next_draw) {
            const double done = r.seconds
                                    ? double(pc.now() - played) / double(limit - played)
                                    : double(highest_order + 1) / double(session.order_count());
            draw_progress(r.place, done, double(pc.now() - played) / VirtualPc::kCountsPerSecond);
            next_draw = pc.now() + VirtualPc::kCountsPerSecond / 10;
        }
    }
    session.stop();
    session.on_tick(nullptr);
    if (r.progress) {
        draw_progress(r.place, 1.0, double(pc.now() - played) / VirtualPc::kCountsPerSecond);
        std::fputc('\n', stderr);
    }
    if (r.verbose) {
        const inspect::Position at = inspect::position();
        const uint32_t rate = pc.sample_rate();
        std::fprintf(stderr, "%s: %.2f seconds at %u Hz%s; %llu samples clipped\n",
                     songPath.c_str(), double(pc.sink_frames() - framesBefore) / rate, rate,
                     ended ? (", ended at order " + std::to_string(at.order) + " row " +
                              std::to_string(at.row))
                                 .c_str()
                           : "",
                     static_cast<unsigned long long>(pc.clipped_samples() - clippedBefore));
    }
    if (!r.seconds && !ended && !r.quiet) {
        std::fprintf(stderr, "%s: warning: the song did not end within %d minutes; cut there\n",
                     songPath.c_str(), static_cast<int>(kLongestSong / 60));
    }
}

// "2/5 " for the second song of five; nothing for a song by itself.
std::string place_in_list(size_t index, size_t count) {
    return count > 1 ? std::to_string(index + 1) + "/" + std::to_string(count) + " " : "";
}

// A directory is named with a slash at its end, or as one that exists without the
// extension of a sound file (an existing "song.wav" directory is an error, not a target).
bool is_directory_output(const std::string& out) {
    if (out.back() == '/') return true;
    std::error_code error;
    return !ends_with(out, ".wav") && !ends_with(out, ".flac") &&
           std::filesystem::is_directory(out, error);
}

// The file in `dir` for `song`: its name with the extension of `format`, numbered when
// another song of the list has the same name.
std::string file_in_directory(const std::string& dir, const std::string& song,
                              const std::string& format, std::set<std::string>& taken) {
    const std::string stem = std::filesystem::path(song).stem().string();
    std::string name = stem + "." + format;
    for (int n = 2; !taken.insert(name).second; ++n)
        name = stem + "-" + std::to_string(n) + "." + format;
    return (std::filesystem::path(dir) / name).string();
}

}  // namespace

int run_render(const Args& argv) {
    const ParsedArgs args = parse_args(argv, song_options({{"output", 'o', true},
                                                           {"format", 0, true},
                                                           {"join", 0, false},
                                                           {"shuffle", 0, false},
                                                           {"time", 't', true},
                                                           {"start", 's', true},
                                                           {"rate", 'r', true},
                                                           {"volume", 0, true},
                                                           {"gain", 0, true},
                                                           {"no-card", 0, false}}));
    if (args.has("help")) {
        std::fputs(kUsage, stdout);
        std::fputs(kOutputRules, stdout);
        return kExitOk;
    }
    const std::vector<std::string> songs = gather_songs(args.positional, args.has("shuffle"));
    const auto out = args.get("output");
    if (!out || out->empty()) throw UsageError("no output file given (-o OUT.wav or -o OUT.flac)");
    const bool join = args.has("join");
    const bool toDirectory = !join && is_directory_output(*out);
    const std::string format = args.get("format").value_or("wav");
    if (format != "wav" && format != "flac")
        throw UsageError("option --format: \"" + format + "\" is not wav or flac");
    if (args.has("format") && !toDirectory)
        throw UsageError(
            "option --format is for a directory (-o DIR/); a file's kind is its name's");
    if (!toDirectory && !ends_with(*out, ".wav") && !ends_with(*out, ".flac")) {
        throw UsageError("the output file must end in .wav or .flac: " + *out);
    }
    if (!toDirectory && !join && songs.size() > 1) {
        throw UsageError(std::to_string(songs.size()) +
                         " songs need a directory (-o DIR/) or --join into one file");
    }
    // Before anything is rendered: a render that cannot be kept is not worth its time.
    if (!toDirectory) files::check_output(*out);
    SessionOptions options;
    options.card = !args.has("no-card");
    options.sound = SoundOut::File;
    options.sampleRate = parse_uint("--rate", args.get("rate").value_or("44100"), 8000, 192000);
    if (auto v = args.get("volume"))
        options.volume = static_cast<uint8_t>(parse_uint("--volume", *v, 0, 64));
    if (auto g = args.get("gain")) options.gainDb = parse_decibels("--gain", *g);
    RenderOptions r;
    r.start = parse_uint("-s", args.get("start").value_or("0"), 0, 255);
    if (auto t = args.get("time")) r.seconds = parse_seconds("-t", *t);
    r.quiet = args.has("quiet");
    r.progress = !r.quiet && isatty(2);
    r.verbose = args.has("verbose");
    const xm::ConvertOptions conversion = conversion_options(args);
    // The most a song's file can hold: once through is cut at kLongestSong, and the
    // resampler's last frames come within a second.
    const uint64_t framesPerSong =
        static_cast<uint64_t>((r.seconds ? *r.seconds : kLongestSong) + 1) * options.sampleRate;

    if (!toDirectory) {
        // One file: every song is read and checked before anything is written.
        std::vector<LoadedSong> loaded;
        for (const std::string& path : songs) {
            loaded.push_back(load_song(path, conversion));
            report_loading(loaded.back(), r.quiet, r.verbose);
            check_order_position(loaded.back().image, r.start, path);
        }
        options.outputPath = *out;
        options.outputFrames = framesPerSong * loaded.size();
        std::unique_ptr<PlayerSession> session;
        for (size_t i = 0; i < loaded.size(); ++i) {
            LoadedSong& song = loaded[i];
            r.place = place_in_list(i, loaded.size());
            load_next(session, std::move(song.image), options, song.path);
            render_song(*session, song.path, r);
        }
        session->finish();
        return kExitOk;
    }

    std::error_code error;
    std::filesystem::create_directories(*out, error);
    if (error) throw InputError(*out + ": cannot make the directory: " + error.message());
    // One file per song; a song that cannot be read is said and passed, and the exit status
    // tells of it.
    int status = kExitOk;
    std::set<std::string> taken;
    for (size_t i = 0; i < songs.size(); ++i) {
        const std::string& path = songs[i];
        r.place = place_in_list(i, songs.size());
        options.outputPath = file_in_directory(*out, path, format, taken);
        options.outputFrames = framesPerSong;
        try {
            LoadedSong song = load_song(path, conversion);
            report_loading(song, r.quiet, r.verbose);
            check_order_position(song.image, r.start, path);
            PlayerSession session(std::move(song.image), options, song.path);
            render_song(session, song.path, r);
            session.finish();
        } catch (const InputError& e) {
            std::fprintf(stderr, "kvt render: %s\n", e.what());
            status = kExitBadInput;
        }
    }
    return status;
}

}  // namespace kvt::tool
