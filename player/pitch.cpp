// pitch.cpp - pitch values, the exponential behind both pitch modes, bounds, glissando
// rounding and the card's frequency value.
#include "player/pitch.h"

#include "player/work_area.h"

namespace kvt {

namespace {

constexpr int32_t kNote1Linear = 0x3000;  // linear pitch of note 1 with relative pitch 0
constexpr int32_t kLowestNoteStep = -48;  // note 1 relative to note 49, in semitones
constexpr int32_t kNotes = 96;

// The linear pitch value of note index n, cut to 16 bits and read as signed.
int32_t linear_pitch(uint32_t n, int16_t r) {
    const uint32_t l = static_cast<uint32_t>(kNote1Linear) - (n * 256 + static_cast<uint32_t>(r));
    return static_cast<int16_t>(static_cast<uint16_t>(l));
}

}  // namespace

int32_t note_pitch(uint32_t n, int16_t r) {
    const int32_t l = linear_pitch(n, r);
    if (linear_mode(song())) return l;
    return static_cast<int32_t>(pitch_exp(-l));
}

int32_t round_to_semitone(int32_t p, int16_t r) {
    if (linear_mode(song())) {
        // The nearest value of the form (multiple of 256) - r; reading r as unsigned gives
        // the same result as reading it signed, since the two differ by 65536.
        const uint32_t rr = static_cast<uint16_t>(r);
        return static_cast<int32_t>(((static_cast<uint32_t>(p) + rr + 128u) & ~0xFFu) - rr);
    }
    const uint32_t target = static_cast<uint32_t>(p);
    uint32_t best = 0;
    uint32_t bestDistance = 0xFFFFFFFFu;
    // From note 1 (the largest period) to note 96; on a tie the earlier, lower note stays.
    for (int32_t k = kLowestNoteStep; k < kLowestNoteStep + kNotes; ++k) {
        const uint32_t c = pitch_exp(k * 256 + r);
        const uint32_t d = c > target ? c - target : target - c;
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return static_cast<int32_t>(best);
}

}  // namespace kvt
