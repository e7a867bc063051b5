// envelope_convert.cpp - envelope points, sustain and loops, with the loop fixes the player
// needs to step an envelope the way the tracker does.
#include "xm/envelope_convert.h"

#include <algorithm>

namespace kvt::xm {
namespace {

constexpr uint8_t kNone = 255;
constexpr uint32_t kMaxPoints = 12;

SongEnvelope off_form(EnvelopeKind kind) {
    SongEnvelope e;
    if (kind == EnvelopeKind::kPanning) {
        e.points = {{0, 32}};
        return e;
    }
    // Holds at point 0 while the key is down; after key-off it moves on to the 0 point.
    e.points = {{1, 64}, {0, 0}};
    e.sustain = 0;
    return e;
}

}  // namespace

SongEnvelope convert_envelope(const EnvelopeData& xm, EnvelopeKind kind, const std::string& where,
                              Warnings& warnings) {
    if (!(xm.type & 1) || xm.count == 0) return off_form(kind);

    uint32_t count = std::min<uint32_t>(xm.count, kMaxPoints);
    const uint32_t sustain_index = std::min<uint32_t>(xm.sustain, 11);
    uint32_t loop_start = std::min<uint32_t>(xm.loopStart, 11);
    uint32_t loop_end = std::min<uint32_t>(xm.loopEnd, 11);

    std::vector<uint32_t> x(xm.x.begin(), xm.x.begin() + count);
    if (x[0] != 0) {
        warnings.emplace_back("envelopes whose first point is not at tick 0 moved to it",
                              where + " (tick " + std::to_string(x[0]) + ")");
        const uint32_t shift = x[0];
        for (uint32_t& v : x) v -= std::min(v, shift);
    }
    // The tracker freezes an envelope at a point that does not move forward in time.
    for (uint32_t i = 1; i < count; ++i) {
        if (x[i] <= x[i - 1]) {
            warnings.emplace_back("envelopes cut where a point does not follow its predecessor",
                                  where + " (point " + std::to_string(i) + ")");
            count = i;
            break;
        }
    }
    const uint32_t last = count - 1;

    SongEnvelope e;
    e.points.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        e.points[i].value = std::min<uint16_t>(xm.y[i], 64);
        e.points[i].length =
            i < last ? static_cast<uint16_t>(std::min<uint32_t>(x[i + 1] - x[i], 32767)) : 0;
    }
    e.sustain =
        ((xm.type & 2) && sustain_index <= last) ? static_cast<uint8_t>(sustain_index) : kNone;

    bool loop = (xm.type & 4) != 0;
    if (loop && (loop_start > loop_end || loop_end > last)) {
        warnings.emplace_back("envelope loops that do not fit the points dropped",
                              where + " (loop " + std::to_string(loop_start) + ".." +
                                  std::to_string(loop_end) + " of " + std::to_string(count) +
                                  " points)");
        loop = false;
    }
    if (loop && e.sustain == loop_end) {
        // The tracker loops while the key is held and plays on to the tail after release;
        // the player holds at a sustain point and loops only after release. Keep whichever
        // half makes notes end the way the tracker ends them.
        if (loop_end < last) {
            warnings.emplace_back("sustain loop approximated (loop dropped)", where);
            loop = false;
        } else {
            warnings.emplace_back("sustain loop approximated (sustain dropped)", where);
            e.sustain = kNone;
        }
    }
    if (loop) {
        e.loopStart = static_cast<uint8_t>(loop_start);
        e.loopEnd = static_cast<uint8_t>(loop_end);
        if (loop_end == last && loop_start < last) {
            // The player holds on the last point instead of looping from it: add a copy of
            // that point after it, so that the loop end is reached with time still to run.
            if (count < kMaxPoints) {
                e.points[last].length = 2;
                e.points.push_back({0, e.points[last].value});
            } else {
                warnings.emplace_back("loop on the 12th point lost (no room for a point)", where);
            }
        } else if (loop_end < last && e.points[loop_end].length == 1) {
            // A one-tick segment after the loop end is passed before the loop test sees it.
            e.points[loop_end].length = 2;
        }
    }
    return e;
}

}  // namespace kvt::xm
