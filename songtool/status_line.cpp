// status_line.cpp - laying out the status line within the terminal's width.
#include "songtool/status_line.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace kvt::tool {
namespace {

// Fewer meter characters than this say too little to be worth their room.
constexpr size_t kFewestMeters = 4;
// The title is shortened to leave the meters at least this many characters.
constexpr size_t kFewMeters = 8;
// A space and the brackets around the meters.
constexpr size_t kMeterFrame = 3;
// A title longer than this leaves too little room for the rest.
constexpr size_t kLongestTitle = 24;
// A title shortened below this is no longer recognisable.
constexpr size_t kShortestTitle = 8;

__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
    char text[160];
    va_list values;
    va_start(values, pattern);
    std::vsnprintf(text, sizeof text, pattern, values);
    va_end(values);
    return text;
}

// `levels` squeezed into `room` characters, each the loudest of the channels it stands for.
std::string merged_meters(const std::string& levels, size_t room) {
    if (levels.size() <= room) return levels;
    static const std::string kOrder = " .:-=+*#";
    const size_t per = (levels.size() + room - 1) / room;
    std::string out;
    for (size_t at = 0; at < levels.size(); at += per) {
        size_t loudest = 0;
        for (size_t c = at; c < std::min(at + per, levels.size()); ++c) {
            const size_t level = kOrder.find(levels[c]);
            if (level != std::string::npos) loudest = std::max(loudest, level);
        }
        out.push_back(kOrder[loudest]);
    }
    return out;
}

}  // namespace

std::string clock_text(double seconds) {
    const auto s = static_cast<unsigned>(std::max(seconds, 0.0));
    if (s >= 3600) return format("%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return format("%u:%02u", s / 60, s % 60);
}

char level_char(uint16_t peak) {
    static const char kLevels[] = " .:-=+*#";
    uint32_t level = 0;
    for (uint32_t p = peak; p > 255 && level < 7; p >>= 1) ++level;
    return kLevels[level];
}

std::string compose_status(const StatusFields& f, size_t columns) {
    const size_t room = columns > 1 ? columns - 1 : 0;
    std::string head;
    if (f.paused) head += "paused ";
    if (f.songs > 1) head += format("%u/%u ", f.song, f.songs);
    const std::string body =
        format("%s/%s ord %u/%u row %u pat %u spd %u bpm %u sync %u vol %u",
               clock_text(f.seconds).c_str(), clock_text(f.totalSeconds).c_str(), f.order,
               f.orderCount, f.row, f.pattern, f.speed, f.tempo, f.sync, f.volume);
    const size_t free = room > head.size() + body.size() ? room - head.size() - body.size() : 0;
    // The room left for the meters, with a title of `t` characters and its space before them.
    auto meter_room = [&](size_t t) {
        const size_t used = (t ? t + 1 : 0) + kMeterFrame;
        return free > used ? free - used : 0;
    };
    const size_t fullTitle = std::min(f.title.size(), kLongestTitle);
    size_t t = fullTitle;
    if (!f.meters.empty() && meter_room(t) < kFewMeters && t > kShortestTitle)
        t = std::max(kShortestTitle, t - std::min(t, kFewMeters - meter_room(t)));
    if (meter_room(t) < kFewestMeters) {
        // The meters give way to the title when it fits; when it does not, they may stay.
        t = fullTitle + 1 <= free ? fullTitle : free > kShortestTitle ? free - 1 : 0;
    }
    std::string meters;
    if (!f.meters.empty() && meter_room(t) >= kFewestMeters)
        meters = merged_meters(f.meters, meter_room(t));
    std::string text = head + (t ? f.title.substr(0, t) + " " : "") + body;
    if (!meters.empty()) text += " [" + meters + "]";
    if (text.size() > room) text.resize(room);
    return text;
}

}  // namespace kvt::tool
