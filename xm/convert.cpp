// convert.cpp - the header, the instruments and the order of the conversion steps.
#include "xm/convert.h"

#include <algorithm>
#include <set>
#include <utility>

#include "player/module_image.h"
#include "songimage/image_writer.h"
#include "songimage/validate.h"
#include "xm/envelope_convert.h"
#include "xm/pattern_convert.h"
#include "xm/sample_layout.h"
#include "xm/xm_reader.h"

namespace kvt::xm {
namespace {

constexpr uint32_t kMaxChannels = 32;
constexpr uint32_t kMaxInstruments = 128;
constexpr uint8_t kNoSample = 255;
constexpr uint32_t kEmptyPatternRows = 64;

// Pitch bounds in the player's units: one tracker period unit is 4 of them; linear values
// are counted from C-4 (tracker period 4608).
constexpr int32_t kLinearMinPeriod = -18428;  // tracker period 1
constexpr int32_t kLinearMaxPeriod = 32767;   // the largest the pitch model takes
constexpr int32_t kAmigaMinPeriod = 100;      // below it the player passes periods through
constexpr int32_t kAmigaMaxPeriod = 127996;   // tracker period 31999

std::string num(uint64_t n) {
    return std::to_string(n);
}

std::string signed_text(int v) {
    return (v >= 0 ? "+" : "") + std::to_string(v);
}

void check_channels(const Module& m, const ConvertOptions& options, Conversion& out) {
    if (m.channels <= kMaxChannels) return;
    std::set<uint32_t> used;
    uint64_t events = 0;
    for (const Pattern& p : m.patterns) {
        for (uint32_t r = 0; r < p.rows(); ++r) {
            for (uint32_t c = kMaxChannels; c < p.channels; ++c) {
                if (!p.at(r, c).empty()) {
                    used.insert(c);
                    ++events;
                }
            }
        }
    }
    const std::string extra = "channels 33.." + num(m.channels);
    if (used.empty()) {
        out.warnings.emplace_back(extra + " hold no events: dropped", "", false);
    } else if (options.dropChannels) {
        out.warnings.emplace_back(extra + " dropped with their " + num(events) + " events");
    } else {
        throw Error("XM has " + num(m.channels) + " channels, " + num(used.size()) +
                    " of them used beyond channel 32: not representable (max 32; "
                    "--drop-channels keeps the first 32)");
    }
}

// Instrument numbers above 128 cannot be stored, and the tracker ignores those instruments
// too: they are dropped, and the cells that name them name none.
void check_instruments(const Module& m, Conversion& out) {
    if (m.instruments.size() <= kMaxInstruments) return;
    bool named = false;
    for (const Pattern& p : m.patterns) {
        for (const Cell& c : p.cells) named = named || c.instrument > kMaxInstruments;
    }
    out.warnings.emplace_back(
        "instruments 129.." + num(m.instruments.size()) +
            (named ? " dropped (the tracker ignores them too)" : " are never used: dropped"),
        "", named);
}

// Counts of the notes 1..96 an instrument plays; what it does with notes no pattern plays
// cannot be heard.
using PlayedNotes = std::array<uint32_t, 96>;

// How often each instrument plays each note: the orders walked once from the start, each
// channel keeping the instrument number it was last given. Indexed by instrument number.
std::vector<PlayedNotes> played_notes(const Song& song) {
    std::vector<PlayedNotes> played(kMaxInstruments + 1, PlayedNotes{});
    std::array<uint8_t, kMaxChannels> instrument{};
    for (const uint8_t p : song.orders) {
        for (const auto& row : song.patterns[p].rows) {
            for (const SongEvent& e : row) {
                if (!e.note) continue;
                if (e.instrument) instrument[e.channel] = e.instrument;
                const uint8_t i = instrument[e.channel];
                if (*e.note >= 1 && *e.note <= 96 && i >= 1 && i <= kMaxInstruments)
                    ++played[i][*e.note - 1];
            }
        }
    }
    return played;
}

uint8_t vibrato_waveform(uint8_t xm_type) {
    // The tracker's sine, square, falling-pitch ramp and rising-pitch ramp, matched by the
    // direction in which each moves the pitch first.
    static constexpr uint8_t kMap[4] = {0, 2, 3, 1};
    return xm_type < 4 ? kMap[xm_type] : 0;
}

// Loop and values of one XM sample as the card will store them; the values are taken from it.
void prepare_sample(Sample& xs, const std::string& where, const ConvertOptions& options,
                    WorkSample& ws, Conversion& out) {
    if (xs.stereo && !options.mixStereo) {
        throw Error(where +
                    ": stereo sample refused (--no-mix-stereo; without it, it is mixed to "
                    "mono)");
    }
    if (xs.stereo) out.warnings.emplace_back("stereo mixed to mono", where);
    ws.sixteenBit = xs.sixteenBit;
    const uint32_t length = static_cast<uint32_t>(xs.values.size());
    ws.values = std::move(xs.values);
    uint32_t loop_start = xs.loopStart;
    uint64_t loop_end = uint64_t{xs.loopStart} + xs.loopLength;
    uint8_t bits = xs.loopBits;
    if (bits == 3) bits = kLoopPingPong;
    if (bits != kLoopNone && (xs.loopLength == 0 || loop_start >= length)) bits = kLoopNone;
    if (bits != kLoopNone && loop_end > length) {
        if (options.clampLoops) {
            out.warnings.emplace_back(
                "loops past the sample's end clamped",
                where + " (loop end " + num(loop_end) + " of " + num(length) + " values)");
            loop_end = length;
        } else {
            out.warnings.emplace_back(
                "loops past the sample's end dropped (--clamp-loops keeps them)",
                where + " (loop end " + num(loop_end) + " of " + num(length) + " values)");
            bits = kLoopNone;
        }
    }
    if (bits != kLoopNone) {
        // Nothing after the loop end is ever played.
        ws.values.resize(loop_end);
        ws.loopStart = loop_start;
        ws.loop = bits == kLoopPingPong ? (kVoiceLoop | kVoiceBidirectional) : kVoiceLoop;
    }
    int relative_note = xs.relativeNote;
    if (relative_note < -48 || relative_note > 71) {
        out.warnings.emplace_back("relative notes clamped to -48..+71",
                                  where + " (" + signed_text(relative_note) + ")");
        relative_note = std::clamp(relative_note, -48, 71);
    }
    ws.record.relativePitch = static_cast<int16_t>(256 * relative_note + 2 * xs.finetune);
    ws.record.volume = std::min<uint8_t>(xs.volume, 64);
    ws.record.panning = xs.panning;
}

struct InstrumentPlan {
    InstrumentPlan() {
        noteWork.fill(-1);
        record.noteSample.fill(kNoSample);
    }
    SongInstrument record;
    std::array<int32_t, 96> noteWork;  // index into the work samples, -1 for none
    // By sample of the instrument: its index into the work samples, -1 for a sample without
    // values (which is never played).
    std::vector<int32_t> sampleWork;
};

// The record of one instrument and its samples on their way to the card; `used` when some
// pattern plays it, which makes its samples reachable.
InstrumentPlan plan_records(Instrument& xi, uint32_t number, bool used,
                            const ConvertOptions& options, std::vector<WorkSample>& work,
                            Conversion& out);

// Note n + 1 plays a sample but leaves the tracker's range 1..119 once the sample's relative
// note is added: the tracker plays nothing there, where the player would play at an extreme
// pitch, so such notes play nothing here too.
bool leaves_range(const Instrument& xi, const InstrumentPlan& plan, uint32_t n) {
    const uint8_t s = xi.noteSample[n];
    if (s >= plan.sampleWork.size() || plan.sampleWork[s] < 0) return false;
    const int real = static_cast<int>(n) + 1 + std::clamp<int>(xi.samples[s].relativeNote, -48, 71);
    return real < 1 || real > 119;
}

// "5..9": a run of notes.
std::string notes_text(uint32_t first, uint32_t last) {
    return first == last ? num(first) : num(first) + ".." + num(last);
}

// The instrument's plan, with the warnings about its notes that can be heard marked so.
InstrumentPlan plan_instrument(Instrument& xi, uint32_t number, const PlayedNotes& played,
                               const ConvertOptions& options, std::vector<WorkSample>& work,
                               Conversion& out) {
    const size_t first_warning = out.warnings.size();
    const bool used = std::any_of(played.begin(), played.end(), [](uint32_t n) { return n; });
    InstrumentPlan plan = plan_records(xi, number, used, options, work, out);
    // Whatever this instrument's conversion changed goes unheard when no pattern plays it.
    if (!used) {
        for (size_t w = first_warning; w < out.warnings.size(); ++w) out.warnings[w].heard = false;
    }
    if (xi.samples.empty()) return plan;
    const std::string where = "ins " + num(number);
    // Map entries past the 16 samples a tracker keeps name no sample.
    uint32_t first = 0, last = 0, times = 0;
    for (uint32_t n = 0; n < 96; ++n) {
        if (xi.noteSample[n] < 16) continue;
        if (!first) first = n + 1;
        last = n + 1;
        times += played[n];
    }
    if (first) {
        out.warnings.emplace_back("notes mapped to a sample past the 16th play nothing",
                                  where + " (notes " + notes_text(first, last) + ")", times != 0,
                                  std::max<uint32_t>(times, 1));
    }
    first = last = times = 0;
    int relative = 0;
    for (uint32_t n = 0; n < 96; ++n) {
        if (!leaves_range(xi, plan, n)) continue;
        if (!first) first = n + 1;
        last = n + 1;
        relative = xi.samples[xi.noteSample[n]].relativeNote;
        times += played[n];
    }
    if (first) {
        out.warnings.emplace_back(
            "notes beyond the tracker's range with the sample's relative note play nothing",
            where + " (notes " + notes_text(first, last) + ", relative note " +
                signed_text(relative) + ")",
            times != 0, std::max<uint32_t>(times, 1));
    }
    return plan;
}

InstrumentPlan plan_records(Instrument& xi, uint32_t number, bool used,
                            const ConvertOptions& options, std::vector<WorkSample>& work,
                            Conversion& out) {
    InstrumentPlan plan;
    SongInstrument& ins = plan.record;
    if (xi.samples.empty()) return plan;
    const std::string where = "ins " + num(number);
    ins.fadeout = xi.fadeout;
    ins.autoVibratoType = vibrato_waveform(xi.vibratoType);
    ins.autoVibratoSweep = xi.vibratoSweep;
    ins.autoVibratoDepth = std::min<uint8_t>(xi.vibratoDepth, 15);
    ins.autoVibratoRate = std::min<uint8_t>(xi.vibratoRate, 63);
    ins.volumeEnvelope = convert_envelope(xi.volumeEnvelope, EnvelopeKind::kVolume,
                                          where + " volume envelope", out.warnings);
    ins.panningEnvelope = convert_envelope(xi.panningEnvelope, EnvelopeKind::kPanning,
                                           where + " panning envelope", out.warnings);
    if (xi.muted) {
        out.warnings.emplace_back("muted in the tracker; kept silent", where);
        ins.volumeEnvelope = SongEnvelope{{{0, 0}}};
    }

    std::vector<int32_t>& work_of = plan.sampleWork;
    work_of.assign(xi.samples.size(), -1);
    for (size_t s = 0; s < xi.samples.size(); ++s) {
        if (xi.samples[s].values.empty()) continue;
        WorkSample ws;
        ws.instrument = number;
        ws.index = static_cast<uint32_t>(s);
        ws.reachable = false;
        prepare_sample(xi.samples[s], where + " smp " + num(s), options, ws, out);
        work_of[s] = static_cast<int32_t>(work.size());
        work.push_back(std::move(ws));
    }
    for (uint32_t n = 0; n < 96; ++n) {
        const uint8_t s = xi.noteSample[n];
        if (s >= xi.samples.size() || work_of[s] < 0 || leaves_range(xi, plan, n)) continue;
        plan.noteWork[n] = work_of[s];
        if (used) work[work_of[s]].reachable = true;
    }
    // A sample that no note plays is left out of the record, so it takes no card memory.
    for (size_t s = 0; s < work_of.size(); ++s) {
        if (work_of[s] >= 0 && std::find(plan.noteWork.begin(), plan.noteWork.end(), work_of[s]) ==
                                   plan.noteWork.end()) {
            work[work_of[s]].dropped = true;
        }
    }
    return plan;
}

std::vector<uint8_t> song_orders(const Module& m, Conversion& out) {
    std::vector<uint8_t> orders = m.orders;
    while (!orders.empty() && orders.back() == 0xFF) orders.pop_back();
    if (orders.empty()) {
        if (!m.orders.empty()) {
            out.warnings.emplace_back("the order list holds only end markers: pattern 0 plays", "",
                                      false);
        }
        orders.push_back(0);
    }
    return orders;
}

}  // namespace

void convert_module(Module&& m, const ConvertOptions& options, Conversion& out) {
    check_channels(m, options, out);
    check_instruments(m, out);
    Song& song = out.song;
    song.channelCount = std::min<uint32_t>(m.channels, kMaxChannels);
    song.orders = song_orders(m, out);
    song.restartPosition = m.restartPosition < song.orders.size() ? m.restartPosition : 0;
    const uint16_t speed = std::clamp<uint16_t>(m.speed, 1, 31);
    const uint16_t bpm = std::clamp<uint16_t>(m.bpm, 32, 255);
    if (speed != m.speed)
        out.warnings.emplace_back("speed " + num(m.speed) + " clamped to " + num(speed), "", false);
    if (bpm != m.bpm)
        out.warnings.emplace_back("tempo " + num(m.bpm) + " clamped to " + num(bpm), "", false);
    song.initialSpeed = static_cast<uint8_t>(speed);
    song.initialTempo = static_cast<uint8_t>(bpm);
    const bool linear = m.flags & 1;
    song.flags = linear ? kFlagLinearFrequencies : 0;
    if (!m.samplePanning) song.flags |= kFlagIgnoreSamplePanning;
    song.minPeriod = linear ? kLinearMinPeriod : kAmigaMinPeriod;
    song.maxPeriod = linear ? kLinearMaxPeriod : kAmigaMaxPeriod;
    song.channelPanning = m.channelPanning;

    // Patterns: every stored one, and empty ones for numbers the orders name beyond them.
    Tally tally, unplayed;
    const uint32_t highest_order = *std::max_element(song.orders.begin(), song.orders.end());
    const uint32_t pattern_total =
        std::max<uint32_t>(static_cast<uint32_t>(m.patterns.size()), highest_order + 1);
    song.patterns.resize(pattern_total);
    for (uint32_t p = 0; p < pattern_total; ++p) {
        SongPattern& out_pattern = song.patterns[p];
        const bool played =
            std::find(song.orders.begin(), song.orders.end(), p) != song.orders.end();
        if (p < m.patterns.size()) {
            out_pattern =
                convert_pattern(m.patterns[p], song.channelCount, played ? tally : unplayed);
            // The cells are not read again. Given back to the heap, they make room for the
            // next patterns' events, which would otherwise take fresh pages.
            std::vector<Cell>().swap(m.patterns[p].cells);
        }
        const bool empty = std::all_of(out_pattern.rows.begin(), out_pattern.rows.end(),
                                       [](const auto& row) { return row.empty(); });
        if (empty) {
            // The tracker gives any pattern without events 64 rows.
            if (p < m.patterns.size() && m.patterns[p].storedRows != kEmptyPatternRows) {
                out.warnings.emplace_back(
                    "empty patterns played as 64 rows",
                    "pattern " + num(p) + " (stored with " + num(m.patterns[p].storedRows) + ")",
                    false);
            } else if (p >= m.patterns.size() && played) {
                out.warnings.emplace_back(
                    "patterns named by the orders but not in the file played as 64 empty rows",
                    "pattern " + num(p), false);
            }
            out_pattern.rows.assign(kEmptyPatternRows, {});
        }
    }
    fix_pattern_breaks(song.patterns, song.orders, song.restartPosition, out.warnings);
    tally.report(out.warnings);
    unplayed.report(out.warnings, false);

    // Instruments: every number the patterns name gets a record, empty where the file has none.
    const std::vector<PlayedNotes> played = played_notes(song);
    uint32_t highest_used = 0;
    for (uint32_t i = 1; i < played.size(); ++i) {
        if (std::any_of(played[i].begin(), played[i].end(), [](uint32_t n) { return n; }))
            highest_used = i;
    }
    const uint32_t count = std::min<uint32_t>(
        kMaxInstruments,
        std::max<uint32_t>(highest_used, static_cast<uint32_t>(m.instruments.size())));
    std::vector<WorkSample> work;
    std::vector<InstrumentPlan> plans;
    for (uint32_t i = 0; i < count; ++i) {
        if (i < m.instruments.size()) {
            plans.push_back(
                plan_instrument(m.instruments[i], i + 1, played[i + 1], options, work, out));
        } else {
            plans.emplace_back();
        }
    }

    const SampleLayout layout = lay_out_samples(work, {options.cardMemory, options.fit}, out.steps);
    song.facts.title = m.name;
    song.facts.tracker = m.tracker;
    for (InstrumentPlan& plan : plans) {
        const size_t number = song.instruments.size();
        song.facts.instrumentNames.push_back(
            number < m.instruments.size() ? m.instruments[number].name : std::string());
        song.facts.sampleNames.emplace_back();
        // The work samples this instrument's notes play, marked in one pass over the notes.
        std::vector<int32_t> kept_index(work.size(), -1);
        std::vector<bool> named(work.size(), false);
        for (const int32_t w : plan.noteWork) {
            if (w >= 0) named[static_cast<size_t>(w)] = true;
        }
        for (size_t w = 0; w < work.size(); ++w) {
            if (work[w].dropped || !named[w]) continue;
            kept_index[w] = static_cast<int32_t>(plan.record.samples.size());
            plan.record.samples.push_back(work[w].record);
            song.facts.sampleNames.back().push_back(
                m.instruments[work[w].instrument - 1].samples[work[w].index].name);
        }
        for (uint32_t n = 0; n < 96; ++n) {
            const int32_t w = plan.noteWork[n];
            plan.record.noteSample[n] =
                (w >= 0 && kept_index[w] >= 0) ? static_cast<uint8_t>(kept_index[w]) : kNoSample;
        }
        song.instruments.push_back(std::move(plan.record));
    }
    song.sample8Count = layout.count8;
    song.sample16Count = layout.count16;

    out.image = write_image(song, [&work, &layout](uint8_t* block, size_t) {
        write_sample_block(work, layout, block);
    });
    if (auto fault = find_image_fault(out.image, options.cardMemory)) {
        throw Error("the converted image breaks a rule of the format (" + *fault + ")");
    }
}

Conversion convert_xm(std::span<const uint8_t> file, const ConvertOptions& options) {
    Conversion out;
    convert_module(read_xm(file, out.warnings), options, out);
    return out;
}

}  // namespace kvt::xm
