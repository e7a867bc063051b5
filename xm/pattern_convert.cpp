// pattern_convert.cpp - cells, the volume column and effect rewrites.
//
// The two formats number the volume column and the effect letters alike, so most of a cell
// copies through. What is rewritten makes the player do what the tracker does where the
// player's own rule for the same bytes differs:
//   K00 becomes a key-off note (the tracker keys off at once and plays no note of the cell);
//   Kxx from 32 up keeps xx & 31 (the tracker's tick counter never reaches more);
//   EC0 becomes C00 (the tracker cuts at once; the player's EC0 would do nothing);
//   Dxy beyond row 63 becomes D00 (the tracker breaks to row 0);
//   E8x is dropped (the tracker ignores it); E5x is dropped (no per-note finetune here);
//   volume-column Cx sets 16 * x in the tracker, so it moves to effect 8 when that is free.
#include "xm/pattern_convert.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#include "player/module_image.h"

namespace kvt::xm {
namespace {

constexpr uint8_t kTypeE = 14;
constexpr uint8_t kTypeK = 20;
constexpr uint8_t kTypeD = 13;
constexpr uint8_t kTypeF = 15;
constexpr uint8_t kTypeB = 11;
constexpr uint8_t kTypeX = 33;

// Letters the tracker does nothing with (I J M N O Q U V W Y Z).
bool ignored_letter(uint8_t type) {
    switch (type) {
        case 18:
        case 19:
        case 22:
        case 23:
        case 24:
        case 26:
        case 30:
        case 31:
        case 32:
        case 34:
        case 35:
            return true;
        default:
            return false;
    }
}

// The tally's kind for an effect letter the tracker ignores, written into `text`.
std::string_view ignored_effect_kind(uint8_t type, char (&text)[44]) {
    constexpr char kPattern[] = "effect ? dropped (the tracker ignores it)";
    static_assert(sizeof kPattern <= sizeof text);
    std::copy(std::begin(kPattern), std::end(kPattern), text);
    text[7] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[type];
    return std::string_view(text, sizeof kPattern - 1);
}

// The first cell of `line` from `from` on that is not empty, or `count` when none is. The cells
// are looked at as bytes, eight at a time: most of a pattern is empty cells, whole rows of them.
uint32_t next_event(const Cell* line, uint32_t from, uint32_t count) {
    static_assert(sizeof(Cell) == 5, "a cell is its five bytes");
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(line);
    size_t at = size_t{from} * sizeof(Cell);
    const size_t end = size_t{count} * sizeof(Cell);
    for (; at + 8 <= end; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        if (word == 0) continue;
        if constexpr (std::endian::native == std::endian::little) {
            at += static_cast<size_t>(std::countr_zero(word)) / 8;
        }
        break;
    }
    while (at < end && bytes[at] == 0) ++at;
    return static_cast<uint32_t>(at / sizeof(Cell));
}

// convert_cell, inline in the pattern loop: its call would cost a fifth of a cell's work.
inline bool convert_one(const Cell& cell, uint8_t channel, SongEvent& out, Tally& tally) {
    out = SongEvent{};
    out.channel = channel;
    uint8_t note = cell.note <= kNoteKeyOff ? cell.note : 0;
    const uint8_t instrument = cell.instrument <= 128 ? cell.instrument : 0;
    std::optional<uint8_t> volume;
    if (cell.volume >= 0x10) volume = cell.volume;
    std::optional<uint8_t> effect;
    uint8_t param = cell.param;

    const uint8_t type = cell.effect;
    if (type > 35) {
        tally.add("effects numbered above 35 dropped (the tracker ignores them)", false);
    } else if (type == 0 && param == 0) {
        // no effect
    } else if (type == kTypeE) {
        const uint8_t sub = param >> 4;
        const uint8_t x = param & 15;
        if (sub == 8) {
            tally.add("E8x dropped (the tracker ignores it)", false);
        } else if (sub == 5) {
            tally.add("E5x (set finetune) dropped: not representable");
        } else if (sub == 0xC && x == 0) {
            effect = effect_letter('C');
            param = 0;
        } else {
            effect = effect_extended(sub);
            param = x;
        }
    } else if (type == kTypeK && param == 0) {
        note = kNoteKeyOff;
    } else if (ignored_letter(type) || (type == kTypeX && (param >> 4) != 1 && (param >> 4) != 2)) {
        char text[44];
        tally.add(ignored_effect_kind(type, text), false);
    } else {
        effect = type;
        if (type == kTypeK) param &= 31;
        if (type == kTypeD && (param >> 4) * 10 + (param & 15) > 63) param = 0;
        if (type == kTypeF && param == 0)
            tally.add("F00 (stops the song in the tracker) kept as no change");
    }
    if (volume && (*volume >> 4) == 0xC) {
        if (!effect) {
            effect = effect_letter('8');
            param = static_cast<uint8_t>(16 * (*volume & 15));
            volume.reset();
        } else {
            tally.add("volume-column Cx beside an effect: panning 17*x instead of 16*x");
        }
    }

    if (note || instrument) {
        out.note = note;
        out.instrument = instrument;
    }
    out.volume = volume;
    out.effect = effect;
    out.param = effect ? param : 0;
    return out.note || out.volume || out.effect;
}

}  // namespace

bool convert_cell(const Cell& cell, uint8_t channel, SongEvent& out, Tally& tally) {
    return convert_one(cell, channel, out, tally);
}

SongPattern convert_pattern(const Pattern& pattern, uint32_t channels, Tally& tally) {
    SongPattern out;
    const uint32_t rows = pattern.rows();
    out.rows.resize(rows);
    const uint32_t used = std::min(channels, pattern.channels);
    // A row's events are gathered first and then given to the row in one allocation of the
    // right size, instead of growing every row one event at a time.
    std::vector<SongEvent> row;
    row.reserve(used);
    const Cell* line = pattern.cells.data();
    for (uint32_t r = 0; r < rows; ++r, line += pattern.channels) {
        row.clear();
        // Most cells of a pattern are empty, and an empty cell gives no event and no loss.
        for (uint32_t c = next_event(line, 0, used); c < used; c = next_event(line, c + 1, used)) {
            SongEvent e;
            if (convert_one(line[c], static_cast<uint8_t>(c), e, tally)) row.push_back(e);
        }
        out.rows[r].assign(row.begin(), row.end());
    }
    return out;
}

void fix_pattern_breaks(std::vector<SongPattern>& patterns, const std::vector<uint8_t>& orders,
                        uint32_t restart, Warnings& warnings) {
    const uint32_t count = static_cast<uint32_t>(orders.size());
    auto rows_at = [&](uint32_t position) -> size_t {
        if (position >= count) position = restart;
        return patterns[orders[position]].rows.size();
    };
    std::set<uint32_t> done;
    for (uint32_t pos = 0; pos < count; ++pos) {
        const uint32_t p = orders[pos];
        if (!done.insert(p).second) continue;
        SongPattern& pattern = patterns[p];
        for (size_t r = 0; r < pattern.rows.size(); ++r) {
            // A position jump on the same row decides which pattern follows.
            std::optional<uint32_t> jump;
            bool breaks = false;
            for (const SongEvent& e : pattern.rows[r]) {
                if (e.effect == kTypeB) jump = e.param;
                breaks = breaks || (e.effect == kTypeD && e.param != 0);
            }
            if (!breaks) continue;
            for (SongEvent& e : pattern.rows[r]) {
                if (e.effect != kTypeD || e.param == 0) continue;
                const uint32_t target = (e.param >> 4) * 10 + (e.param & 15);
                size_t smallest = 256;
                for (uint32_t q = 0; q < count; ++q) {
                    if (orders[q] != p) continue;
                    smallest = std::min(smallest, jump ? rows_at(*jump) : rows_at(q + 1));
                }
                if (target >= smallest) {
                    // The tracker starts such a pattern at row 0 too.
                    warnings.emplace_back(
                        "breaks past the next pattern's end break to row 0",
                        "pattern " + std::to_string(p) + ", row " + std::to_string(r) + " (row " +
                            std::to_string(target) + " of " + std::to_string(smallest) + ")",
                        false);
                    e.param = 0;
                }
            }
        }
    }
}

}  // namespace kvt::xm
