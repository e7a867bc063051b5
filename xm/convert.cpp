// convert.cpp - the header, the instruments and the order of the conversion steps.
#include "xm/convert.h"

#include <algorithm>
#include <set>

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

void check_channels(const Module& m, Conversion& out) {
    if (m.channels <= kMaxChannels) return;
    std::set<uint32_t> used;
    for (const Pattern& p : m.patterns) {
        for (uint32_t r = 0; r < p.rows(); ++r) {
            for (uint32_t c = kMaxChannels; c < p.channels; ++c) {
                if (!p.at(r, c).empty()) used.insert(c);
            }
        }
    }
    if (!used.empty()) {
        throw Error("XM has " + num(m.channels) + " channels, " + num(used.size()) +
                    " of them used beyond channel 32: not representable (max 32)");
    }
    out.warnings.push_back("channels 33.." + num(m.channels) + " hold no events: dropped");
}

// Instrument numbers above 128 cannot be stored; unused instruments above it are dropped.
void check_instruments(const Module& m, Conversion& out) {
    uint32_t highest = 0;
    for (const Pattern& p : m.patterns) {
        for (const Cell& c : p.cells) highest = std::max<uint32_t>(highest, c.instrument);
    }
    // A number above 128 in a file of at most 128 instruments is junk the tracker reads as none.
    if (highest > kMaxInstruments && m.storedInstruments > kMaxInstruments) {
        throw Error("XM patterns use instrument " + num(highest) + ": not representable (max 128)");
    }
    if (m.instruments.size() > kMaxInstruments) {
        out.warnings.push_back("instruments 129.." + num(m.instruments.size()) +
                               " are never used: dropped");
    }
}

// The highest instrument number any kept pattern names, and which numbers are named.
uint32_t used_instruments(const std::vector<SongPattern>& patterns, std::set<uint32_t>& used) {
    uint32_t highest = 0;
    for (const SongPattern& p : patterns) {
        for (const auto& row : p.rows) {
            for (const SongEvent& e : row) {
                if (e.note && e.instrument) {
                    used.insert(e.instrument);
                    highest = std::max<uint32_t>(highest, e.instrument);
                }
            }
        }
    }
    return highest;
}

uint8_t vibrato_waveform(uint8_t xm_type) {
    // The tracker's sine, square, falling-pitch ramp and rising-pitch ramp, matched by the
    // direction in which each moves the pitch first.
    static constexpr uint8_t kMap[4] = {0, 2, 3, 1};
    return xm_type < 4 ? kMap[xm_type] : 0;
}

// Loop and values of one XM sample as the card will store them.
void prepare_sample(const Sample& xs, const std::string& where, const ConvertOptions& options,
                    WorkSample& ws, Conversion& out) {
    if (xs.stereo && !options.mixStereo) {
        throw Error(where + ": stereo sample: not representable (--mix-stereo mixes it to mono)");
    }
    if (xs.stereo) out.warnings.push_back(where + ": stereo mixed to mono");
    ws.sixteenBit = xs.sixteenBit;
    ws.values = xs.values;
    const uint32_t length = static_cast<uint32_t>(xs.values.size());
    uint32_t loop_start = xs.loopStart;
    uint64_t loop_end = uint64_t{xs.loopStart} + xs.loopLength;
    uint8_t bits = xs.loopBits;
    if (bits == 3) bits = kLoopPingPong;
    if (bits != kLoopNone && (xs.loopLength == 0 || loop_start >= length)) bits = kLoopNone;
    if (bits != kLoopNone && loop_end > length) {
        if (options.clampLoops) {
            out.warnings.push_back(where + ": loop end " + num(loop_end) + " past the sample's " +
                                   num(length) + " values, clamped");
            loop_end = length;
        } else {
            out.warnings.push_back(where + ": loop end " + num(loop_end) + " past the sample's " +
                                   num(length) + " values, loop dropped (--clamp-loops keeps it)");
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
        out.warnings.push_back(where + ": relative note " + signed_text(relative_note) +
                               " clamped to -48..+71");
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
};

InstrumentPlan plan_instrument(const Instrument& xi, uint32_t number, bool used,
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
        out.warnings.push_back(where + ": muted in the tracker; kept silent");
        ins.volumeEnvelope = SongEnvelope{{{0, 0}}};
    }

    std::vector<int32_t> work_of(xi.samples.size(), -1);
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
    // Notes that leave the tracker's range once the relative note is added play nothing
    // there; here they would play at an extreme pitch.
    int first_out = 0, last_out = 0, relative_out = 0;
    for (uint32_t n = 0; n < 96; ++n) {
        const uint8_t s = xi.noteSample[n];
        if (s >= xi.samples.size() || work_of[s] < 0) continue;
        const int real =
            static_cast<int>(n) + 1 + std::clamp<int>(xi.samples[s].relativeNote, -48, 71);
        if (real < 1 || real > 119) {
            if (!first_out) first_out = static_cast<int>(n) + 1;
            last_out = static_cast<int>(n) + 1;
            relative_out = xi.samples[s].relativeNote;
            continue;
        }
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
    if (first_out) {
        out.warnings.push_back(where + ": notes " + num(first_out) + ".." + num(last_out) +
                               " leave the tracker's range with relative note " +
                               signed_text(relative_out) + "; they play nothing");
    }
    return plan;
}

std::vector<uint8_t> song_orders(const Module& m, Conversion& out) {
    std::vector<uint8_t> orders = m.orders;
    while (!orders.empty() && orders.back() == 0xFF) orders.pop_back();
    if (orders.empty()) {
        if (!m.orders.empty()) out.warnings.push_back("the order list holds only end markers");
        orders.push_back(0);
    }
    return orders;
}

}  // namespace

void convert_module(const Module& m, const ConvertOptions& options, Conversion& out) {
    check_channels(m, out);
    check_instruments(m, out);
    Song& song = out.song;
    song.channelCount = std::min<uint32_t>(m.channels, kMaxChannels);
    song.orders = song_orders(m, out);
    song.restartPosition = m.restartPosition < song.orders.size() ? m.restartPosition : 0;
    const uint16_t speed = std::clamp<uint16_t>(m.speed, 1, 31);
    const uint16_t bpm = std::clamp<uint16_t>(m.bpm, 32, 255);
    if (speed != m.speed)
        out.warnings.push_back("speed " + num(m.speed) + " clamped to " + num(speed));
    if (bpm != m.bpm) out.warnings.push_back("tempo " + num(m.bpm) + " clamped to " + num(bpm));
    song.initialSpeed = static_cast<uint8_t>(speed);
    song.initialTempo = static_cast<uint8_t>(bpm);
    const bool linear = m.flags & 1;
    song.flags = linear ? kFlagLinearFrequencies : 0;
    if (!m.samplePanning) song.flags |= kFlagIgnoreSamplePanning;
    song.minPeriod = linear ? kLinearMinPeriod : kAmigaMinPeriod;
    song.maxPeriod = linear ? kLinearMaxPeriod : kAmigaMaxPeriod;
    song.channelPanning = m.channelPanning;

    // Patterns: every stored one, and empty ones for numbers the orders name beyond them.
    Tally tally;
    const uint32_t highest_order = *std::max_element(song.orders.begin(), song.orders.end());
    const uint32_t pattern_total =
        std::max<uint32_t>(static_cast<uint32_t>(m.patterns.size()), highest_order + 1);
    song.patterns.resize(pattern_total);
    for (uint32_t p = 0; p < pattern_total; ++p) {
        SongPattern& out_pattern = song.patterns[p];
        if (p < m.patterns.size())
            out_pattern = convert_pattern(m.patterns[p], song.channelCount, tally);
        const bool empty = std::all_of(out_pattern.rows.begin(), out_pattern.rows.end(),
                                       [](const auto& row) { return row.empty(); });
        if (empty) {
            // The tracker gives any pattern without events 64 rows.
            if (p < m.patterns.size() && m.patterns[p].storedRows != kEmptyPatternRows) {
                out.warnings.push_back("pattern " + num(p) +
                                       ": empty, played as 64 rows instead of " +
                                       num(m.patterns[p].storedRows));
            } else if (p >= m.patterns.size() &&
                       std::find(song.orders.begin(), song.orders.end(), p) != song.orders.end()) {
                out.warnings.push_back(
                    "pattern " + num(p) +
                    " is named by the orders but not in the file: 64 empty rows");
            }
            out_pattern.rows.assign(kEmptyPatternRows, {});
        }
    }
    fix_pattern_breaks(song.patterns, song.orders, song.restartPosition, out.warnings);
    add_tally(tally, out.warnings);

    // Instruments: every number the patterns name gets a record, empty where the file has none.
    std::set<uint32_t> used;
    const uint32_t highest_used = used_instruments(song.patterns, used);
    const uint32_t count = std::min<uint32_t>(
        kMaxInstruments,
        std::max<uint32_t>(highest_used, static_cast<uint32_t>(m.instruments.size())));
    std::vector<WorkSample> work;
    std::vector<InstrumentPlan> plans;
    for (uint32_t i = 0; i < count; ++i) {
        if (i < m.instruments.size()) {
            plans.push_back(plan_instrument(m.instruments[i], i + 1, used.count(i + 1) != 0,
                                            options, work, out));
        } else {
            plans.emplace_back();
        }
    }

    const SampleBlock block = lay_out_samples(work, {options.cardMemory, options.fit}, out.steps);
    song.facts.title = m.name;
    song.facts.tracker = m.tracker;
    for (InstrumentPlan& plan : plans) {
        const size_t number = song.instruments.size();
        song.facts.instrumentNames.push_back(
            number < m.instruments.size() ? m.instruments[number].name : std::string());
        song.facts.sampleNames.emplace_back();
        std::vector<int32_t> kept_index(work.size(), -1);
        for (size_t w = 0; w < work.size(); ++w) {
            if (work[w].dropped ||
                plan.noteWork.end() == std::find(plan.noteWork.begin(), plan.noteWork.end(),
                                                 static_cast<int32_t>(w))) {
                continue;
            }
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
    song.sampleData = block.data;
    song.sample8Count = block.count8;
    song.sample16Count = block.count16;

    out.image = write_image(song);
    if (auto fault = find_image_fault(out.image, options.cardMemory)) {
        throw Error("the converted image breaks a rule of the format (" + *fault + ")");
    }
}

Conversion convert_xm(std::span<const uint8_t> file, const ConvertOptions& options) {
    Conversion out;
    const Module m = read_xm(file, out.warnings);
    convert_module(m, options, out);
    return out;
}

}  // namespace kvt::xm
