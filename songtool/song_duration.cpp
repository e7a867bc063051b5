// song_duration.cpp - a song run once through on a silent machine, its clock read at the rows.
#include "songtool/song_duration.h"

#include "player/inspect.h"
#include "songtool/player_session.h"

namespace kvt::tool {

// Measures a song by running it on a silent PlayerSession and reading the machine's clock in a
// tick hook. For each tick once_through notes a newly reached order position, then tick_ends_song
// passes the row, if one was read, with every channel's loop count to SongEnd.
bool tick_ends_song(SongEnd& end, uint32_t channels) {
    const inspect::Position at = inspect::position();
    if (!at.rowTick) return false;
    std::vector<uint8_t> counts(channels);
    for (uint32_t c = 0; c < channels; ++c) counts[c] = inspect::channel(c).loopCount;
    return end.row_read(at.order, at.row, counts);
}

OnceThrough once_through(ImageBytes image, uint32_t start, const std::string& label) {
    SessionOptions options;
    options.card = false;
    options.sound = SoundOut::None;
    PlayerSession session(std::move(image), options, label);
    VirtualPc& pc = session.pc();
    OnceThrough result;
    result.orderTimes.assign(session.order_count(), -1);
    SongEnd end(session.order_count());
    std::vector<uint64_t> reached(session.order_count(), UINT64_MAX);
    uint64_t endedAt = 0;
    session.on_tick([&](uint64_t) {
        // The machine runs on to the end of its slice after the song has ended; those ticks must
        // not add order times or move endedAt.
        if (result.ended) return;
        const uint32_t order = inspect::position().order;
        if (order < reached.size() && reached[order] == UINT64_MAX) reached[order] = pc.now();
        if (tick_ends_song(end, session.channel_count())) {
            result.ended = true;
            endedAt = pc.now();
        }
    });
    session.play(start);
    // play() has already run the lead-in and the first tick, so the start position is reached
    // before begin; seconds() turns such times into 0.
    const uint64_t begin = pc.now();
    const uint64_t limit =
        begin + static_cast<uint64_t>(kLongestSong * VirtualPc::kCountsPerSecond);
    while (!result.ended && pc.now() < limit) pc.advance(VirtualPc::kCountsPerSecond / 10);
    session.stop();
    auto seconds = [begin](uint64_t at) {
        return at <= begin ? 0.0 : double(at - begin) / VirtualPc::kCountsPerSecond;
    };
    result.seconds = seconds(result.ended ? endedAt : pc.now());
    for (size_t o = 0; o < reached.size(); ++o) {
        if (reached[o] != UINT64_MAX) result.orderTimes[o] = seconds(reached[o]);
    }
    return result;
}

}  // namespace kvt::tool
