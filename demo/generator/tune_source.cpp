// tune_source.cpp - reads the tune's source text (see the header of the tune file for the
// notation) into a TuneSource.
#include "demo/generator/tune_source.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "player/module_image.h"

namespace kvt::tune {
namespace {

// The letters under which effects are written; a stored effect number is the index.
constexpr const char* kEffectLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The letters take effect numbers 0 to 35, so the extended effects E0 to EF follow directly as 36
// to 51 without a clash.
constexpr uint8_t kExtendedBase = 0x24;
// One above 96, the highest number parse_note_name gives, so a key-off can share the note field.
constexpr uint8_t kKeyOff = 97;

// Splits at runs of whitespace, which also drops the carriage return of a CR LF line. A blank line
// gives an empty list.
std::vector<std::string> split_words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Needed before to_long, which refuses trailing blanks: a row number cut out in front of a '|'
// usually has one.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A comment starts with '#' at the start of a line or after a blank; the '#' inside a note
// name (C#4) is none.
std::string strip_comment(const std::string& line) {
    // Testing i == 0 first keeps line[i - 1] from reading before the start of the line.
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    return line;
}

// True only when the whole text is a number: "12x" fails because strtol stops at the x. A value
// too large for long is clamped to its limits, so the callers' range checks still refuse it. Note
// that out is written even when the text is refused.
bool to_long(const std::string& s, long& out, int base = 10) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, base);
    return *end == '\0';
}

// The same whole-text rule as to_long, for values with a fraction.
bool to_double(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return *end == '\0';
}

// Only capital digits count; "A0f" is therefore refused as an effect.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses "6:64 1:64 0:0" into envelope points.
bool parse_points(const std::vector<std::string>& words, size_t from, SongEnvelope& env,
                  std::string& why) {
    // A repeated envelope line replaces the earlier points instead of adding to them.
    env.points.clear();
    for (size_t i = from; i < words.size(); ++i) {
        const size_t colon = words[i].find(':');
        long len = 0, value = 0;
        // The missing colon is tested first, because npos + 1 wraps to 0 and the value would then
        // be read from the whole word.
        if (colon == std::string::npos || !to_long(words[i].substr(0, colon), len) ||
            !to_long(words[i].substr(colon + 1), value) || len < 0 || len > 32767 || value < 0 ||
            value > 64) {
            why = "envelope point '" + words[i] + "' is not LENGTH:VALUE (0..32767:0..64)";
            return false;
        }
        env.points.push_back({static_cast<uint16_t>(len), static_cast<uint16_t>(value)});
    }
    // Counting after the loop catches an empty list as well as one that is too long.
    if (env.points.empty() || env.points.size() > instrument::kEnvelopePoints) {
        why = "an envelope has 1 to 12 points";
        return false;
    }
    return true;
}

// "-" is no point (255).
bool parse_point_index(const std::string& w, uint8_t& out) {
    if (w == "-") {
        out = 255;
        return true;
    }
    // Indices count from 0, so the 12 points an envelope can hold end at 11.
    long v = 0;
    if (!to_long(w, v) || v < 0 || v > 11) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// One cell: "NOTE II VV EFF", each field or dots. Fills the event; false with a reason.
bool parse_cell(const std::string& cell, uint8_t channel, std::optional<SongEvent>& out,
                std::string& why) {
    const std::vector<std::string> f = split_words(cell);
    if (f.size() != 4) {
        why = "cell '" + trim(cell) +
              "' does not have the four fields note, instrument, volume, effect";
        return false;
    }
    SongEvent e;
    e.channel = channel;
    // Tells whether the cell holds anything to store. When it stays false, out is left empty and
    // the caller adds no event for the channel.
    bool any = false;
    if (f[0] == "===") {
        e.note = kKeyOff;
        any = true;
    } else if (f[0] != "---") {
        const int n = parse_note_name(f[0]);
        if (n == 0) {
            why = "'" + f[0] + "' is no note (C-4, C#4, === for key-off, --- for none)";
            return false;
        }
        e.note = static_cast<uint8_t>(n);
        any = true;
    }
    if (f[1] != "..") {
        long ins = 0;
        if (!to_long(f[1], ins) || ins < 1 || ins > 128) {
            why = "instrument '" + f[1] + "' is not 01..128";
            return false;
        }
        // This relies on the note field being decoded first. A key-off counts as a note here,
        // since its number is not 0. Because an instrument never stands alone, it has no need to
        // set any.
        if (!e.note) {
            why = "instrument " + f[1] + " without a note";
            return false;
        }
        e.instrument = static_cast<uint8_t>(ins);
    }
    if (f[2] != "..") {
        long vol = 0;
        if (!to_long(f[2], vol) || vol < 0 || vol > 64) {
            why = "volume '" + f[2] + "' is not 00..64";
            return false;
        }
        // The volume column's set-volume commands: 0x10..0x50 for volumes 0..64.
        e.volume = static_cast<uint8_t>(0x10 + vol);
        any = true;
    }
    if (f[3] != "...") {
        const std::string& x = f[3];
        // strchr also matches the terminating zero of the letter list, which is why x[0] is
        // compared with '\0' below. A word of the wrong length gives a null letter and fails the
        // same test.
        const char* letter = x.size() == 3 ? std::strchr(kEffectLetters, x[0]) : nullptr;
        const int hi = x.size() == 3 ? hex_digit(x[1]) : -1;
        const int lo = x.size() == 3 ? hex_digit(x[2]) : -1;
        if (letter == nullptr || x[0] == '\0' || hi < 0 || lo < 0) {
            why = "effect '" + x + "' is not a letter and two hex digits";
            return false;
        }
        // The position in the list is the number: "A0F" becomes effect 10 with parameter 15.
        const uint8_t number = static_cast<uint8_t>(letter - kEffectLetters);
        if (x[0] == 'E') {
            // Extended effects are stored under their own numbers, with the argument alone.
            e.effect = static_cast<uint8_t>(kExtendedBase + hi);
            e.param = static_cast<uint8_t>(lo);
        } else {
            e.effect = number;
            e.param = static_cast<uint8_t>(hi * 16 + lo);
        }
        any = true;
    }
    if (any) out = e;
    return true;
}

// Walks the lines once with a single cursor, index_. run hands each top-level line to top_level,
// which passes 'instrument' and 'pattern' on to block readers that move the same cursor to their
// 'end' line. Failures travel up as false with the reason in why_, and run alone adds the line
// number.
class Parser {
  public:
    explicit Parser(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) lines_.push_back(line);
    }

    // When a block reader returns, the cursor stands on its 'end' line and the loop's increment
    // steps past it. On a fault the cursor still stands on the offending line, so index_ + 1 is
    // its number; for an unclosed block that is one past the last line.
    std::optional<TuneSource> run(std::string& error) {
        TuneSource tune;
        for (index_ = 0; index_ < lines_.size(); ++index_) {
            const std::vector<std::string> w = split_words(strip_comment(lines_[index_]));
            if (w.empty()) continue;
            if (!top_level(w, tune)) {
                error = std::to_string(index_ + 1) + ": " + why_;
                return std::nullopt;
            }
        }
        return tune;
    }

  private:
    // Gives false so that a caller can record the reason and leave in one return statement.
    bool fail(const std::string& why) {
        why_ = why;
        return false;
    }

    // Expects exactly the keyword and one whole number, with both bounds allowed. out may already
    // be changed when this fails, so callers store it only after success.
    bool number_arg(const std::vector<std::string>& w, long lo, long hi, long& out) {
        if (w.size() != 2 || !to_long(w[1], out) || out < lo || out > hi)
            return fail("'" + w[0] + "' takes one number from " + std::to_string(lo) + " to " +
                        std::to_string(hi));
        return true;
    }

    bool top_level(const std::vector<std::string>& w, TuneSource& tune) {
        long v = 0;
        const std::string& key = w[0];
        if (key == "title") {
            tune.title.clear();
            for (size_t i = 1; i < w.size(); ++i) tune.title += (i > 1 ? " " : "") + w[i];
            return true;
        }
        // The && keeps a refused number out of the tune, and the comma makes the assignment count
        // as success. A repeated setting overwrites the earlier one.
        if (key == "channels") return number_arg(w, 1, 32, v) && (tune.channels = v, true);
        if (key == "speed") return number_arg(w, 1, 31, v) && (tune.speed = v, true);
        if (key == "tempo") return number_arg(w, 32, 255, v) && (tune.tempo = v, true);
        if (key == "restart") return number_arg(w, 0, 255, v) && (tune.restart = v, true);
        if (key == "panning")
            return number_arg(w, 0, 255, v) && (tune.panning = static_cast<uint8_t>(v), true);
        // The word alone is valid and stores 0. That differs from leaving the line out, which
        // keeps the optional empty and makes build_song refuse the tune.
        if (key == "flags") {
            uint32_t flags = 0;
            for (size_t i = 1; i < w.size(); ++i) {
                if (w[i] == "linear")
                    flags |= kFlagLinearFrequencies;
                else if (w[i] == "ignore-sample-panning")
                    flags |= kFlagIgnoreSamplePanning;
                else if (w[i] == "delta")
                    flags |= kFlagDeltaSamples;
                else
                    return fail("unknown flag '" + w[i] +
                                "' (linear, ignore-sample-panning, delta)");
            }
            tune.flags = flags;
            return true;
        }
        if (key == "periods") {
            long lo = 0, hi = 0;
            if (w.size() != 3 || !to_long(w[1], lo) || !to_long(w[2], hi) || lo > hi)
                return fail("'periods' takes the lowest and the highest pitch value");
            // Both limits are set together or not at all; build_song depends on this.
            tune.minPeriod = static_cast<int32_t>(lo);
            tune.maxPeriod = static_cast<int32_t>(hi);
            return true;
        }
        // Entries are appended, so a long order list can be spread over several 'orders' lines.
        if (key == "orders") {
            for (size_t i = 1; i < w.size(); ++i) {
                if (!to_long(w[i], v) || v < 0 || v > 255)
                    return fail("order entry '" + w[i] + "' is not 0..255");
                tune.orders.push_back(static_cast<uint8_t>(v));
            }
            return true;
        }
        if (key == "instrument") return instrument_block(w, tune);
        if (key == "pattern") return pattern_block(w, tune);
        return fail("unknown keyword '" + key + "'");
    }

    // Reads lines up to "end"; gives false at the end of the text.
    bool next_block_line(std::vector<std::string>& w, std::string& raw) {
        // The increment comes first to step off the block's head line, or off the line handled
        // last. The 'end' line is returned like any other, and the caller must recognise it.
        while (++index_ < lines_.size()) {
            raw = lines_[index_];
            w = split_words(strip_comment(raw));
            if (!w.empty()) return true;
        }
        return fail("block not closed with 'end'");
    }

    // The instrument is built in a local and added to the tune only at 'end', so a block that
    // fails leaves nothing behind. Its line number is taken here, while the cursor is still on the
    // head line, for build_song's messages.
    bool instrument_block(const std::vector<std::string>& head, TuneSource& tune) {
        InstrumentSource ins;
        long v = 0;
        if (head.size() < 2 || !to_long(head[1], v) || v < 1 || v > 128)
            return fail("'instrument' takes its number 1..128 and a name");
        ins.number = static_cast<int>(v);
        ins.line = static_cast<int>(index_ + 1);
        for (size_t i = 2; i < head.size(); ++i) ins.name += (i > 2 ? " " : "") + head[i];
        std::vector<std::string> w;
        std::string raw;
        SynthSpec& s = ins.synth;
        while (next_block_line(w, raw)) {
            const std::string& k = w[0];
            if (k == "end") {
                tune.instruments.push_back(ins);
                return true;
            }
            // nums[i] holds the value of w[i + 1]. Words that are no numbers become 0.0 to keep
            // the positions aligned, so a branch has to call need before it trusts nums.
            std::vector<double> nums;
            for (size_t i = 1; i < w.size(); ++i) {
                double d = 0;
                nums.push_back(to_double(w[i], d) ? d : 0.0);
            }
            // Checks the count before the words, which also guarantees that nums[0] to nums[n - 1]
            // exist once it returns true.
            auto need = [&](size_t n) {
                if (w.size() != n + 1)
                    return fail("'" + k + "' takes " + std::to_string(n) + " values");
                for (size_t i = 1; i <= n; ++i) {
                    double d = 0;
                    if (!to_double(w[i], d)) return fail("'" + w[i] + "' is not a number");
                }
                return true;
            };
            if (k == "sample") {
                long len = 0, start = 0;
                // The last byte is the extra loop byte, so the loop must start before it: a length
                // of 1001 allows loop starts 0 to 999. The word count is tested first because w[1]
                // to w[3] are read after it.
                if (w.size() != 4 || !to_long(w[1], len) || !to_long(w[3], start) || len < 2 ||
                    start < 0 || start >= len - 1 || (w[2] != "forward" && w[2] != "pingpong"))
                    return fail("'sample' takes LENGTH forward|pingpong LOOPSTART");
                ins.length = static_cast<uint32_t>(len);
                ins.loop = w[2] == "forward" ? LoopKind::forward : LoopKind::pingpong;
                ins.loopStart = static_cast<uint32_t>(start);
            } else if (k == "volume") {
                if (!number_arg(w, 0, 64, v)) return false;
                ins.volume = static_cast<uint8_t>(v);
            } else if (k == "panning") {
                if (!number_arg(w, 0, 255, v)) return false;
                ins.panning = static_cast<uint8_t>(v);
            } else if (k == "relpitch") {
                if (!number_arg(w, -32768, 32767, v)) return false;
                ins.relativePitch = static_cast<int16_t>(v);
            } else if (k == "fadeout") {
                if (!number_arg(w, 0, 65535, v)) return false;
                ins.fadeout = static_cast<uint16_t>(v);
            } else if (k == "autovibrato") {
                if (!need(4)) return false;
                for (int i = 0; i < 4; ++i) {
                    // The range is tested before the cast to a byte; a fraction is then cut off.
                    if (nums[i] < 0 || nums[i] > 255) return fail("auto-vibrato values are 0..255");
                    ins.autoVibrato[i] = static_cast<uint8_t>(nums[i]);
                }
            } else if (k == "volenv" || k == "panenv") {
                SongEnvelope& env = k == "volenv" ? ins.volumeEnvelope : ins.panningEnvelope;
                // volenv POINTS... [sustain S] [loop A B]
                std::vector<std::string> pts{w[0]};
                size_t i = 1;
                while (i < w.size() && w[i] != "sustain" && w[i] != "loop") pts.push_back(w[i++]);
                if (!parse_points(pts, 1, env, why_)) return false;
                // The options may come in either order, and each pass consumes one with its
                // values. "volenv 6:64 0:0 sustain 1 loop 0 -" gives sustain 1, loopStart 0 and
                // loopEnd 255. Testing i + 1 and i + 2 against the size keeps a cut-off option
                // from reading past the words.
                while (i < w.size()) {
                    if (w[i] == "sustain" && i + 1 < w.size() &&
                        parse_point_index(w[i + 1], env.sustain)) {
                        i += 2;
                    } else if (w[i] == "loop" && i + 2 < w.size() &&
                               parse_point_index(w[i + 1], env.loopStart) &&
                               parse_point_index(w[i + 2], env.loopEnd)) {
                        // parse_point_index also accepts '-', which is allowed for the sustain
                        // point and the loop end but not here.
                        if (env.loopStart == 255) return fail("a loop start is a point index");
                        i += 3;
                    } else {
                        return fail("after the points: 'sustain S' and 'loop A B' (S, B may be -)");
                    }
                }
            } else if (k == "pitch") {
                const int n = w.size() == 2 ? parse_note_name(w[1]) : 0;
                if (n == 0) return fail("'pitch' takes the note that C-4 sounds, as C-3");
                s.pitchNote = n;
            } else if (k == "cycles") {
                if (!number_arg(w, 1, 10000, v)) return false;
                s.cycles = static_cast<int>(v);
            } else if (k == "harmonics" || k == "attack") {
                // The list can have any length from 1, so need is given the actual count and in
                // effect checks only that each word is a number.
                if (w.size() < 2 || !need(w.size() - 1)) return false;
                (k == "harmonics" ? s.harmonics : s.attackHarmonics) = nums;
            } else if (k == "attackcurve") {
                if (!need(1)) return false;
                s.attackCurve = nums[0];
            } else if (k == "chorus") {
                if (!need(2)) return false;
                // The spread counts whole cycles per loop period, so a fraction is dropped.
                s.chorusSpread = static_cast<int>(nums[0]);
                s.chorusLevel = nums[1];
            } else if (k == "partial") {
                if (!need(2)) return false;
                // Each 'partial' line adds one more, whereas most other keywords replace the
                // earlier value.
                s.attackPartials.push_back({nums[0], nums[1]});
            } else if (k == "noise" || k == "loopnoise") {
                // Both bands share level and edges; only the attack noise has a fourth value, the
                // curve of its fade.
                const size_t n = k == "noise" ? 4 : 3;
                if (!need(n)) return false;
                NoiseBand& band = k == "noise" ? s.attackNoise : s.loopNoise;
                band = {nums[0], nums[1], nums[2]};
                if (k == "noise") s.attackNoiseCurve = nums[3];
            } else if (k == "drop") {
                if (!need(1)) return false;
                s.pitchDrop = nums[0];
            } else if (k == "peak") {
                // need runs first because nums is empty when the value is missing. Zero is
                // refused, as the sample is normalised to this peak.
                if (!need(1) || nums[0] <= 0 || nums[0] > 1)
                    return fail("'peak' is above 0 and at most 1");
                s.peak = nums[0];
            } else if (k == "seed") {
                if (!number_arg(w, 1, 0x7FFFFFFF, v)) return false;
                s.seed = static_cast<uint32_t>(v);
            } else {
                return fail("unknown instrument keyword '" + k + "'");
            }
        }
        // Reached only when the text ran out before 'end'; next_block_line has already set the
        // reason.
        return false;
    }

    // Rows must be written in order and in full, which expected tracks as both the next row due
    // and the number of rows read. As with instruments, the pattern joins the tune only at its
    // 'end'.
    bool pattern_block(const std::vector<std::string>& head, TuneSource& tune) {
        PatternSource p;
        long number = 0, rows = 0;
        if (head.size() != 4 || !to_long(head[1], number) || head[2] != "rows" ||
            !to_long(head[3], rows) || number < 0 || number > 255 || rows < 1 || rows > 256)
            return fail("'pattern' takes NUMBER rows COUNT (1..256)");
        p.number = static_cast<int>(number);
        p.line = static_cast<int>(index_ + 1);
        // All rows exist from the start, so a row of dotted cells simply stays empty.
        p.pattern.rows.resize(static_cast<size_t>(rows));
        long expected = 0;
        std::vector<std::string> w;
        std::string raw;
        while (next_block_line(w, raw)) {
            if (w[0] == "end") {
                if (expected != rows)
                    return fail("pattern " + std::to_string(number) + " ends after " +
                                std::to_string(expected) + " of its " + std::to_string(rows) +
                                " rows");
                tune.patterns.push_back(p);
                return true;
            }
            // The cells are cut from the raw line at its bars, since w is already split at blanks.
            // The comment has to go first, or a '|' inside it would open another cell.
            std::string body = strip_comment(raw);
            std::vector<std::string> cells;
            size_t pos = 0;
            // "00 | C-4 01 .. ... | --- .. .. ..." gives three cells: the row number, channel 0
            // and channel 1. A line without a bar gives only the row number.
            while (true) {
                const size_t bar = body.find('|', pos);
                cells.push_back(
                    body.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
                if (bar == std::string::npos) break;
                pos = bar + 1;
            }
            long row = 0;
            // Read in base 16, so "1F" is row 31.
            if (!to_long(trim(cells[0]), row, 16))
                return fail("a pattern line starts with its row number in hex");
            if (row != expected)
                return fail("row " + trim(cells[0]) + " where row " + std::to_string(expected) +
                            " was due");
            // At this point row equals expected, so this also keeps row inside the rows vector
            // that is indexed below.
            if (expected >= rows)
                return fail("more rows than the pattern's " + std::to_string(rows));
            for (size_t c = 1; c < cells.size(); ++c) {
                std::optional<SongEvent> e;
                // Cell 0 is the row number, so cell c belongs to channel c - 1. Whether the song
                // has that channel is left to build_song, as the 'channels' line may come later in
                // the text.
                if (!parse_cell(cells[c], static_cast<uint8_t>(c - 1), e, why_)) {
                    why_ = "channel " + std::to_string(c - 1) + ": " + why_;
                    return false;
                }
                if (e) p.pattern.rows[static_cast<size_t>(row)].push_back(*e);
            }
            ++expected;
        }
        return false;
    }

    std::vector<std::string> lines_;
    // Counts from 0 and is shared by run and the block readers; messages add 1.
    size_t index_ = 0;
    // The reason for the latest failure, without a line number.
    std::string why_;
};

}  // namespace

// Notes count from 1 at C-0, twelve to an octave, which leaves 0 free for "no note": A-4 is 4 * 12
// + 9 + 1 = 58, and B-7 is the last at 96. Names need all three characters and a capital letter.
int parse_note_name(const std::string& text) {
    static constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                               "F#", "G-", "G#", "A-", "A#", "B-"};
    if (text.size() != 3 || text[2] < '0' || text[2] > '7') return 0;
    for (int i = 0; i < 12; ++i) {
        if (text.compare(0, 2, kNames[i]) == 0) {
            const int n = (text[2] - '0') * 12 + i + 1;
            return n <= 96 ? n : 0;
        }
    }
    return 0;
}

// Each call makes its own Parser, so neither cursor nor reason carries over between texts.
std::optional<TuneSource> parse_tune(const std::string& text, std::string& error) {
    return Parser(text).run(error);
}

}  // namespace kvt::tune
