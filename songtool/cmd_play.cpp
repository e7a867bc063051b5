// cmd_play.cpp - kvt play SONG|DIR ...: songs through the sound device, one after another,
// with a live status line and keys.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "console/process_cleanup.h"
#include "player/player.h"
#include "player/work_area.h"
#include "songtool/commands.h"
#include "songtool/play_keys.h"
#include "songtool/player_session.h"
#include "songtool/playlist.h"
#include "songtool/song_duration.h"
#include "songtool/status_line.h"
#include "songtool/terminal_display.h"

namespace kvt::tool {
namespace {

constexpr const char* kUsage =
    "usage: kvt play [options] SONG|DIR ...\n"
    "Plays KVT images, XM and MOD modules (converted in memory) on the virtual PC through the\n"
    "sound device, one after another: each once through to its end, where a render ends.\n"
    "A directory gives the songs in it and below it, in the order of their names.\n"
    "The status line on the terminal shows the song, order, row and pattern, song time and\n"
    "total time, speed and tempo, the sync value, the volume and a meter per channel.\n"
    "  -s, --start POS      start each song at order position POS (default 0)\n"
    "  -l, --loop           play each song again and again instead of once through\n"
    "  --shuffle            play the songs in a random order\n"
    "  --volume M           master volume 0..64 (default 64)\n"
    "  --no-card            run without a card (silent; the song still advances)\n"
    "  --no-sound           no sound device: the machine runs as fast as it goes\n"
    "  -t, --time SECONDS   play each song this long at most\n"
    "  --no-display         no status line\n"
    "  --card-memory SIZE, --fit, --clamp-loops, --no-mix-stereo, --drop-channels\n"
    "                       for XM and MOD songs, as for convert\n"
    "  -q, --quiet          no warnings\n"
    "  -v, --verbose        say how each song's playing ended, and list every conversion\n"
    "                       warning where it occurs\n"
    "  -h, --help           this text\n"
    "Keys (press h while playing):\n";

struct PlayOptions {
    uint32_t start = 0;
    bool loop = false;
    bool timed = false;
    double seconds = 0;
};

// What ended a song's playing.
enum class Outcome { Ended, NextSong, PreviousSong, Quit };

// One song on the session, from its start to its end or a key that leaves it. `volume` is
// the master volume, kept from song to song.
class SongPlayer {
  public:
    SongPlayer(PlayerSession& session, const PlayOptions& options, const OnceThrough& once,
               StatusFields fields, TerminalDisplay* display, int& volume)
        : session_(session),
          pc_(session.pc()),
          options_(options),
          once_(once),
          fields_(std::move(fields)),
          display_(display),
          volume_(volume),
          end_(session.order_count()) {}

    Outcome run();

  private:
    void jump_to(uint32_t order);
    void toggle_pause();
    void draw();
    double song_seconds() const {
        return timeBase_ + double(pc_.now() - segmentStart_) / VirtualPc::kCountsPerSecond;
    }

    PlayerSession& session_;
    VirtualPc& pc_;
    const PlayOptions& options_;
    const OnceThrough& once_;
    StatusFields fields_;
    TerminalDisplay* display_;
    int& volume_;
    SongEnd end_;
    bool ended_ = false;
    bool paused_ = false;
    double timeBase_ = 0;  // song time at segmentStart_
    uint64_t segmentStart_ = 0;
    uint64_t startedAt_ = 0;  // -t counts the time played, whatever the jumps
    uint64_t timeLimit_ = 0;
};

Outcome SongPlayer::run() {
    session_.on_tick([this](uint64_t) {
        if (!options_.loop && tick_ends_song(end_, session_.channel_count())) ended_ = true;
    });
    // The volume is set before the first tick, which computes the first notes' volumes.
    player_set_volume(static_cast<uint8_t>(volume_));
    session_.play(options_.start);
    segmentStart_ = startedAt_ = pc_.now();
    timeLimit_ = static_cast<uint64_t>(options_.seconds * VirtualPc::kCountsPerSecond);
    // The meter's peaks are measured only for the display (measuring costs the mixer), from
    // this first call on; the chip keeps the highest of each voice until the next one.
    if (display_) pc_.take_voice_peaks();
    // Keys are looked at 20 times a second and the line is drawn 10 times: often enough for
    // a key to act at once, rarely enough to cost next to nothing.
    const uint64_t step = pc_.sample_rate() / 20;
    uint64_t nextDraw = 0;
    for (;;) {
        if (paused_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else {
            pc_.advance_frames(step);
        }
        if (ended_) return Outcome::Ended;
        if (options_.timed && pc_.now() - startedAt_ >= timeLimit_) return Outcome::Ended;
        const Key key = read_key(pc_);
        const uint32_t here = std::min(state().orderPosition, session_.order_count() - 1);
        switch (key) {
            case Key::Quit:
                pc_.cut_sound();  // silence at once, not after the device's queue
                return Outcome::Quit;
            case Key::NextSong:
                return Outcome::NextSong;
            case Key::PreviousSong:
                return Outcome::PreviousSong;
            case Key::VolumeDown:
            case Key::VolumeUp:
                volume_ = std::clamp(volume_ + (key == Key::VolumeUp ? 4 : -4), 0, 64);
                player_set_volume(static_cast<uint8_t>(volume_));
                break;
            case Key::NextOrder:
                // Past the last position the song is over, as at its end.
                if (here + 1 >= session_.order_count()) {
                    if (!options_.loop) return Outcome::Ended;
                    jump_to(options_.start);
                } else {
                    jump_to(here + 1);
                }
                break;
            case Key::PreviousOrder:
                jump_to(here == 0 ? 0 : here - 1);
                break;
            case Key::Restart:
                jump_to(options_.start);
                break;
            case Key::Pause:
                toggle_pause();
                break;
            case Key::Help:
                if (display_) display_->print(kPlayKeys);
                break;
            case Key::None:
                break;
        }
        if (display_ && (pc_.now() >= nextDraw || key != Key::None)) {
            draw();
            nextDraw = pc_.now() + VirtualPc::kCountsPerSecond / 10;
        }
    }
}

// The song time follows the jump: a position that a once-through play reaches gets the time
// at which it is reached; one that it never reaches keeps the time running. A jump made while
// paused goes on playing from the new place.
void SongPlayer::jump_to(uint32_t order) {
    if (paused_) toggle_pause();
    const double now = song_seconds();
    session_.stop();
    session_.play(order);
    end_.restart();
    timeBase_ = once_.orderTimes[order] >= 0 ? once_.orderTimes[order] : now;
    segmentStart_ = pc_.now();
}

// While paused the machine stands still; its output is held so that the clock that paces it
// without a sound device starts afresh, instead of running to catch up.
void SongPlayer::toggle_pause() {
    paused_ = !paused_;
    if (paused_) {
        pc_.hold_output();
    } else {
        pc_.release_output();
    }
}

void SongPlayer::draw() {
    const PlayerState& s = state();
    const uint32_t order = std::min(s.orderPosition, session_.order_count() - 1);
    fields_.order = s.orderPosition;
    fields_.row = s.currentRow;
    fields_.pattern = session_.order_pattern(order);
    fields_.seconds = song_seconds();
    fields_.speed = s.speed;
    fields_.tempo = s.tickLength ? 2983615u / s.tickLength : 0;
    fields_.sync = player_get_sync();
    fields_.volume = static_cast<uint32_t>(volume_);
    fields_.paused = paused_;
    if (!paused_) {
        const std::array<uint16_t, 32> peaks = pc_.take_voice_peaks();
        fields_.meters.clear();
        for (uint32_t c = 0; c < session_.channel_count(); ++c)
            fields_.meters.push_back(level_char(peaks[c]));
    }
    display_->draw([this](size_t columns) { return compose_status(fields_, columns); });
}

std::string file_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int run_play(const Args& argv) {
    const ParsedArgs args = parse_args(argv, song_options({{"start", 's', true},
                                                           {"loop", 'l', false},
                                                           {"shuffle", 0, false},
                                                           {"volume", 0, true},
                                                           {"no-card", 0, false},
                                                           {"no-sound", 0, false},
                                                           {"no-display", 0, false},
                                                           {"time", 't', true}}));
    if (args.has("help")) {
        std::fputs(kUsage, stdout);
        std::fputs(kPlayKeys, stdout);
        return kExitOk;
    }
    PlayOptions play;
    play.start = parse_uint("-s", args.get("start").value_or("0"), 0, 255);
    play.loop = args.has("loop");
    play.timed = args.get("time").has_value();
    play.seconds = play.timed ? parse_seconds("-t", *args.get("time")) : 0.0;
    int volume = static_cast<int>(parse_uint("--volume", args.get("volume").value_or("64"), 0, 64));
    const bool quiet = args.has("quiet");
    const bool verbose = args.has("verbose");
    const std::vector<std::string> songs = gather_songs(args.positional, args.has("shuffle"));
    const xm::ConvertOptions conversion = conversion_options(args);
    std::unique_ptr<TerminalDisplay> display;
    if (!args.has("no-display")) display = TerminalDisplay::open();

    SessionOptions options;
    options.card = !args.has("no-card");
    options.sound = args.has("no-sound") ? SoundOut::None : SoundOut::Device;
    // Ctrl-C and the like put the terminal back and end the program by their signal.
    cleanup_install_signal_handlers();
    std::unique_ptr<PlayerSession> session;
    int status = kExitOk;
    size_t index = 0;
    bool backwards = false;  // a song that cannot be read is passed in the direction of travel
    while (index < songs.size()) {
        LoadedSong song;
        OnceThrough once;
        if (display) display->clear();
        try {
            song = load_song(songs[index], conversion);
            report_loading(song, quiet, verbose);
            check_order_position(song.image, play.start, song.path);
            once = once_through(song.image, play.start, song.path);
            load_next(session, std::move(song.image), options, song.path);
        } catch (const InputError& e) {
            // One bad song does not end the playlist; the exit status tells of it.
            std::fprintf(stderr, "kvt play: %s\n", e.what());
            status = kExitBadInput;
            if (backwards && index > 0) {
                --index;
            } else {
                ++index;
            }
            continue;
        }
        StatusFields fields;
        fields.title = song.title.empty() ? file_name(song.path) : song.title;
        fields.song = static_cast<uint32_t>(index + 1);
        fields.songs = static_cast<uint32_t>(songs.size());
        fields.orderCount = session->order_count();
        fields.totalSeconds = once.seconds;
        if (display)
            display->print(file_name(song.path) + (song.title.empty() ? "" : ": " + song.title) +
                           "\n");
        SongPlayer player(*session, play, once, fields, display.get(), volume);
        const Outcome outcome = player.run();
        // The next song's duration is found by a player of its own: this one must be stopped.
        session->stop();
        if (display) display->finish();
        if (verbose) {
            static const char* const kHow[] = {"ended", "next song", "previous song", "quit"};
            std::fprintf(stderr, "%s: %u/%zu, %s\n", song.path.c_str(), fields.song, songs.size(),
                         kHow[static_cast<int>(outcome)]);
        }
        if (outcome == Outcome::Quit) break;
        backwards = outcome == Outcome::PreviousSong;
        if (!backwards) {
            ++index;
        } else if (index > 0) {
            --index;
        }
    }
    if (session) {
        session->pc().restore_terminal();
        session->finish();
    }
    return status;
}

}  // namespace kvt::tool
