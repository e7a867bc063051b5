// cmd_play.cpp - kvt play SONG: the song through the sound device, with a live status line.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "console/process_cleanup.h"
#include "player/player.h"
#include "player/work_area.h"
#include "songtool/commands.h"
#include "songtool/player_session.h"

namespace kvt::tool {
namespace {

constexpr const char* kUsage =
    "usage: kvt play [options] SONG\n"
    "Plays a KVT image or an XM module (converted in memory) on the virtual PC through the\n"
    "sound device, with a status line: order and row, pattern, time, sync value and a level\n"
    "meter per channel.\n"
    "Keys: q or Esc quit; - and + (or down, up) volume; p and n (or left, right) previous\n"
    "and next order position; r restart.\n"
    "  -s, --start POS      start at order position POS (default 0)\n"
    "  --volume M           master volume 0..64 (default 64)\n"
    "  --gain DB            the card's output level in dB (-60..40, default 0)\n"
    "  --no-card            run without a card (silent; the song still advances)\n"
    "  -t, --time SECONDS   stop after this long\n"
    "  --card-memory SIZE, --fit, --clamp-loops, --mix-stereo   for XM songs, as for convert\n"
    "  -q, --quiet          no warnings, no status line\n"
    "  -h, --help           this text\n";

enum class Key { None, Quit, VolumeDown, VolumeUp, Previous, Next, Restart };

// Reads one key, arrow keys included (ESC [ A..D).
Key read_key(VirtualPc& pc) {
    const std::optional<uint8_t> k = pc.poll_key();
    if (!k || *k == 0) return Key::None;  // 0: the end of a piped input
    switch (*k) {
        case 'q':
        case 'Q':
            return Key::Quit;
        case '-':
        case '_':
            return Key::VolumeDown;
        case '+':
        case '=':
            return Key::VolumeUp;
        case 'p':
        case 'P':
        case ',':
        case '<':
            return Key::Previous;
        case 'n':
        case 'N':
        case '.':
        case '>':
            return Key::Next;
        case 'r':
        case 'R':
            return Key::Restart;
        case 27: {
            const std::optional<uint8_t> b = pc.poll_key();
            if (!b) return Key::Quit;
            if (*b != '[') return Key::None;
            const std::optional<uint8_t> c = pc.poll_key();
            if (!c) return Key::None;
            if (*c == 'A') return Key::VolumeUp;
            if (*c == 'B') return Key::VolumeDown;
            if (*c == 'C') return Key::Next;
            if (*c == 'D') return Key::Previous;
            return Key::None;
        }
        default:
            return Key::None;
    }
}

char meter(uint16_t peak) {
    static const char kLevels[] = " .:-=+*#";
    uint32_t level = 0;
    for (uint32_t p = peak; p > 255 && level < 7; p >>= 1) ++level;  // 6 dB a step
    return kLevels[level];
}

}  // namespace

int run_play(const Args& argv) {
    const ParsedArgs args = parse_args(argv, song_options({{"start", 's', true},
                                                           {"volume", 0, true},
                                                           {"gain", 0, true},
                                                           {"no-card", 0, false},
                                                           {"time", 't', true}}));
    if (args.has("help")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const std::string& songPath = the_song(args);
    const uint32_t start = parse_uint("-s", args.get("start").value_or("0"), 0, 255);
    int volume = static_cast<int>(parse_uint("--volume", args.get("volume").value_or("64"), 0, 64));
    const bool timed = args.get("time").has_value();
    const double seconds = timed ? parse_seconds("-t", *args.get("time")) : 0.0;
    const bool quiet = args.has("quiet");
    const bool display = !quiet && isatty(2);

    LoadedSong song = load_song(songPath, conversion_options(args));
    report_loading(song, quiet);
    SessionOptions options;
    options.card = !args.has("no-card");
    options.sound = SoundOut::Device;
    options.volume = static_cast<uint8_t>(volume);
    if (auto g = args.get("gain")) options.gainDb = parse_decibels("--gain", *g);
    // Ctrl-C and the like put the terminal back and end the program by their signal.
    cleanup_install_signal_handlers();
    PlayerSession session(std::move(song.image), options, song.path);
    VirtualPc& pc = session.pc();

    // The time shown and -t count the song's time, from player_play on (the sound starts
    // there too: the card upload before it is not heard).
    session.play(start);
    uint64_t started = pc.now();
    const uint64_t end = started + static_cast<uint64_t>(seconds * VirtualPc::kCountsPerSecond);
    uint64_t next_draw = 0;
    // The meter's peaks are measured only for the display (measuring costs the mixer), from
    // this first call on; the chip keeps the highest of each voice until the next one.
    if (display) pc.take_voice_peaks();
    // Keys are looked at 20 times a second and the line is drawn 10 times: often enough for
    // a key to act at once, rarely enough to cost next to nothing.
    const uint64_t step = pc.sample_rate() / 20;
    for (;;) {
        pc.advance_frames(step);
        if (timed && pc.now() >= end) break;
        const Key key = read_key(pc);
        if (key == Key::Quit) {
            pc.cut_sound();  // silence at once, not after the device's queue
            break;
        }
        const uint32_t here = state().orderPosition;
        switch (key) {
            case Key::VolumeDown:
            case Key::VolumeUp:
                volume = std::clamp(volume + (key == Key::VolumeUp ? 4 : -4), 0, 64);
                player_set_volume(static_cast<uint8_t>(volume));
                break;
            case Key::Previous:
            case Key::Next: {
                const uint32_t last = session.order_count() - 1;
                const uint32_t to =
                    key == Key::Next ? std::min(here + 1, last) : (here == 0 ? 0 : here - 1);
                session.stop();
                session.play(to);
                break;
            }
            case Key::Restart:
                session.stop();
                session.play(start);
                started = pc.now();
                break;
            default:
                break;
        }
        if (display && pc.now() >= next_draw) {
            const std::array<uint16_t, 32> peaks = pc.take_voice_peaks();
            const PlayerState& s = state();
            const uint64_t t = (pc.now() - started) / VirtualPc::kCountsPerSecond;
            std::string levels;
            for (uint32_t c = 0; c < session.channel_count(); ++c)
                levels.push_back(meter(peaks[c]));
            std::fprintf(
                stderr, "\rorder %3u/%u row %3u pattern %3u  %2u:%02u  sync %3u  volume %2d  [%s] ",
                s.orderPosition, session.order_count(), s.currentRow,
                session.order_pattern(std::min(s.orderPosition, session.order_count() - 1)),
                static_cast<unsigned>(t / 60), static_cast<unsigned>(t % 60), player_get_sync(),
                volume, levels.c_str());
            std::fflush(stderr);
            next_draw = pc.now() + VirtualPc::kCountsPerSecond / 10;
        }
    }
    if (display) std::fputc('\n', stderr);
    pc.restore_terminal();
    session.finish();
    if (!quiet && pc.clipped_samples() != 0)
        std::fprintf(stderr, "%s: %llu samples clipped (--gain lowers the level)\n",
                     songPath.c_str(), static_cast<unsigned long long>(pc.clipped_samples()));
    return kExitOk;
}

}  // namespace kvt::tool
