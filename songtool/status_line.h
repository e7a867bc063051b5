// status_line.h - the one line that kvt play redraws: what is playing, fitted to a width.
#ifndef KVT_SONGTOOL_STATUS_LINE_H
#define KVT_SONGTOOL_STATUS_LINE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvt::tool {

struct StatusFields {
    std::string title;  // the song's title, or its file's name
    uint32_t song = 1;  // its place in the playlist, from 1
    uint32_t songs = 1;
    uint32_t order = 0;
    uint32_t orderCount = 1;
    uint32_t row = 0;
    uint32_t pattern = 0;
    double seconds = 0;       // song time
    double totalSeconds = 0;  // once through
    uint32_t speed = 0;
    uint32_t tempo = 0;
    uint32_t sync = 0;
    uint32_t volume = 0;
    bool paused = false;
    std::string meters;  // one level character per channel
};

// The status line for a terminal `columns` wide: never longer than columns - 1 characters,
// so that the cursor never reaches the last column and nothing wraps. Room is given up in
// this order: the channel meters are merged (one character for several channels, the
// loudest of them), with the title shortened to keep eight of them; then the meters are
// left out below four characters; then the title is shortened further and left out; then
// the line is cut.
std::string compose_status(const StatusFields& fields, size_t columns);

// m:ss, or h:mm:ss from an hour on.
std::string clock_text(double seconds);

// One level character for a voice's peak on the 16-bit scale: 6 dB a step.
char level_char(uint16_t peak);

}  // namespace kvt::tool

#endif
