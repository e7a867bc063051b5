// mod_cells.cpp - periods to notes and the MOD effects in the XM vocabulary.
//
// ProTracker keeps no memory for 1xx, 2xx, Axy and the fine slides: a zero parameter there
// means "no slide", where the XM rules would repeat the last value. Those cells lose the
// effect, and 500/600 become 300/400 (the portamento or vibrato goes on, no volume slide), so
// the XM memory never recalls an older value. 3xx, 4xy and 9xx remember alike in both.
// EFx (invert loop) has no counterpart; its stored number would be a sync, so it is dropped.
#include "mod/mod_cells.h"

#include <array>
#include <cstdlib>

namespace kvt::mod {
namespace {

// The periods at finetune 0 of ProTracker's three octaves, C-1 to B-3, with the octave below
// and the one above that the PC trackers added (their files use them).
constexpr std::array<uint16_t, 60> kPeriods = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906,  //
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480, 453,  //
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240, 226,  //
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113,  //
    107,  101,  95,   90,   85,   80,   75,   71,   67,   63,   60,  56};
constexpr uint8_t kFirstNote = 25;  // where the table's first C lands in the XM's notes
// Halfway to the semitone beyond each end: nearer than that, a period still reads as the end.
constexpr uint32_t kLongestPeriod = (1712 + 1814) / 2;
constexpr uint32_t kShortestPeriod = (56 + 53) / 2;

constexpr uint8_t kPortaUp = 0x1, kPortaDown = 0x2, kTonePorta = 0x3, kVibrato = 0x4;
constexpr uint8_t kTonePortaSlide = 0x5, kVibratoSlide = 0x6, kVolumeSlide = 0xA;
constexpr uint8_t kSetVolume = 0xC, kExtended = 0xE;
constexpr uint8_t kFinePortaUp = 0x1, kFinePortaDown = 0x2, kFineVolumeUp = 0xA,
                  kFineVolumeDown = 0xB, kInvertLoop = 0xF;

}  // namespace

uint8_t note_of_period(uint32_t period, Losses& losses) {
    if (period == 0) return 0;
    if (period > kLongestPeriod || period < kShortestPeriod) {
        losses.add(
            "notes beyond the five octaves of the trackers' periods played at the nearest end");
    }
    size_t best = 0;
    for (size_t i = 1; i < kPeriods.size(); ++i) {
        if (std::abs(static_cast<int>(period) - kPeriods[i]) <
            std::abs(static_cast<int>(period) - kPeriods[best])) {
            best = i;
        }
    }
    return static_cast<uint8_t>(kFirstNote + best);
}

xm::Cell mod_cell(const uint8_t* b, Losses& losses) {
    xm::Cell cell;
    cell.instrument = static_cast<uint8_t>((b[0] & 0xF0) | (b[2] >> 4));
    cell.note = note_of_period(((b[0] & 0x0Fu) << 8) | b[1], losses);
    uint8_t effect = b[2] & 0x0F;
    uint8_t param = b[3];
    const uint8_t sub = param >> 4;
    const uint8_t x = param & 0x0F;
    switch (effect) {
        case kPortaUp:
        case kPortaDown:
        case kVolumeSlide:
            if (param == 0) effect = 0;
            break;
        case kTonePortaSlide:
            if (param == 0) effect = kTonePorta;
            break;
        case kVibratoSlide:
            if (param == 0) effect = kVibrato;
            break;
        case kSetVolume:
            if (param > 64) param = 64;
            break;
        case kExtended:
            if (x == 0 && (sub == kFinePortaUp || sub == kFinePortaDown || sub == kFineVolumeUp ||
                           sub == kFineVolumeDown)) {
                effect = 0;
                param = 0;
            } else if (sub == kInvertLoop) {
                losses.add("EFx (invert loop) dropped: not representable");
                effect = 0;
                param = 0;
            }
            break;
        default:
            break;
    }
    cell.effect = effect;
    cell.param = param;
    return cell;
}

}  // namespace kvt::mod
