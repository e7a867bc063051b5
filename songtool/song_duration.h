// song_duration.h - how long a song lasts played once through, found by running it on a
// machine of its own, without a card and without sound (the song's timing does not depend
// on either), as fast as the machine goes.
#ifndef KVT_SONGTOOL_SONG_DURATION_H
#define KVT_SONGTOOL_SONG_DURATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "songimage/image_writer.h"
#include "songtool/song_loop.h"

namespace kvt::tool {

// Once through never takes longer than this; a song that has not ended by then is cut.
constexpr double kLongestSong = 3600;

struct OnceThrough {
    double seconds = 0;  // from the first notes (where a render starts) to the song's end
    bool ended = false;  // false: the song did not end within kLongestSong
    // For each order position, the time at which it is first reached, or -1 when it is not.
    std::vector<double> orderTimes;
};

// Plays a validated image from order position `start` to its end (song_loop.h). Another
// player that was running must be prepared again afterwards (one player at a time); a
// PlayerSession's load() does that. Throws InputError naming `label` when the player
// refuses the image.
OnceThrough once_through(ImageBytes image, uint32_t start, const std::string& label);

// Feeds the row that the latest tick read, if it read one, to `end`: true when the song has
// ended there. For a tick hook of a PlayerSession.
bool tick_ends_song(SongEnd& end, uint32_t channels);

}  // namespace kvt::tool

#endif
