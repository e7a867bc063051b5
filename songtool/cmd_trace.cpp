// cmd_trace.cpp - kvt trace: what the player computes each tick, or every port access.
#include <cstdio>

#include "player/player.h"
#include "player/work_area.h"
#include "songtool/commands.h"
#include "songtool/player_session.h"

namespace kvt::tool {
namespace {

// Runs a song in a player session and writes tab-separated text to standard output, either the
// channel values after each sequencer tick or each port access. Two callbacks do the printing: one
// for ports, handed over when the session is built, and one for ticks, set before play. They share
// the flag done, which the tick callback sets at the tick limit and which also ends the loop that
// advances the machine.
constexpr const char* kUsage =
    "usage: kvt trace [options] SONG\n"
    "Plays a song without sound and prints, after every tick of the sequencer (before the\n"
    "card update that follows it), one tab-separated line per channel:\n"
    "  tick order row channel frequency volume pan offset stop\n"
    "(offset -1: no restart requested). With --ports it prints instead every port access\n"
    "of the program from the machine's start: count op port width value.\n"
    "  --ticks N            ticks to trace (default 1000)\n"
    "  -s, --start POS      start at order position POS (default 0)\n"
    "  --volume M           player_set_volume M (0..64) before playing\n"
    "  --no-card            run without a card\n"
    "  --ports              print the port accesses instead of the channel values\n"
    "  --card-memory SIZE, --fit, --clamp-loops, --no-mix-stereo, --drop-channels\n"
    "                       for XM and MOD songs, as for convert\n"
    "  -q, --quiet          no conversion warnings\n"
    "  -v, --verbose        every conversion warning where it occurs\n"
    "  -h, --help           this text\n";

}  // namespace

int run_trace(const Args& argv) {
    const ParsedArgs args = parse_args(argv, song_options({{"ticks", 0, true},
                                                           {"start", 's', true},
                                                           {"volume", 0, true},
                                                           {"no-card", 0, false},
                                                           {"ports", 0, false}}));
    if (args.has("help")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    // Read after the help check, so that --help works without a song.
    const std::string& songPath = the_song(args);
    const uint32_t ticks = parse_uint("--ticks", args.get("ticks").value_or("1000"), 1, 100000000);
    const uint32_t start = parse_uint("-s", args.get("start").value_or("0"), 0, 255);
    SessionOptions options;
    options.card = !args.has("no-card");
    if (auto v = args.get("volume"))
        options.volume = static_cast<uint8_t>(parse_uint("--volume", *v, 0, 64));
    const bool ports = args.has("ports");

    LoadedSong song = load_song(songPath, conversion_options(args));
    // The warnings go to standard error and so do not mix with the table on standard output.
    report_loading(song, args.has("quiet"), args.has("verbose"));
    // The option parser only limits the start to 0..255; this compares it with the song itself,
    // and must come before the image is moved into the session.
    check_order_position(song.image, start, song.path);

    // Static because stdout keeps using the buffer after this function returns, up to the flush at
    // exit. setvbuf must come before the first output to the stream.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    // Both callbacks hold a reference to this flag, so it is declared before the session and
    // outlives it.
    bool done = false;
    std::unique_ptr<PlayerSession> session;
    // Printed before the session exists, because building it can already produce port events.
    if (ports) std::printf("count\top\tport\twidth\tvalue\n");
    auto print_port = [&done](const PortEvent& e) {
        if (done) return;
        // The value is padded to the access width: 10 prints as 0x0a for width 8 and as 0x000a
        // otherwise.
        std::printf("%llu\t%s\t0x%x\t%u\t0x%0*x\n", static_cast<unsigned long long>(e.time),
                    e.write ? "out" : "in", e.port, e.width, e.width == 8 ? 2 : 4, e.value);
    };
    session =
        std::make_unique<PlayerSession>(std::move(song.image), options, song.path,
                                        ports ? std::function<void(const PortEvent&)>(print_port)
                                              : std::function<void(const PortEvent&)>());
    PlayerSession& s = *session;
    if (!ports) std::printf("tick\torder\trow\tchannel\tfrequency\tvolume\tpan\toffset\tstop\n");
    s.on_tick([&](uint64_t tick) {
        if (done) return;
        if (!ports) {
            const PlayerState& st = state();
            for (uint32_t c = 0; c < s.channel_count(); ++c) {
                const ChannelState& ch = work_area().channels[c];
                std::printf("%llu\t%u\t%u\t%u\t%u\t%u\t%u\t%d\t%u\n",
                            static_cast<unsigned long long>(tick), st.orderPosition, st.currentRow,
                            c, ch.gusFrequency, ch.gusVolume, ch.gusPan, ch.startOffset,
                            ch.stopVoice);
            }
        }
        // Checked after the rows are printed, so with --ticks 1000 tick 999 is the last one shown.
        // This also runs with --ports, where ticks print nothing but still set the length of the
        // trace.
        if (tick + 1 >= ticks) done = true;
    });
    s.play(start);
    while (!done) s.pc().advance(256);
    // The machine may run on to the end of its 256-count step, and stopping may touch ports too;
    // done is set by now, so neither adds lines.
    s.stop();
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace kvt::tool
