// song_builder.cpp - the tune source as a Song.
#include "demo/generator/song_builder.h"

#include <algorithm>

#include "player/module_image.h"

namespace kvt::tune {

// Turns a parsed tune into one Song and stops at the first fault, so a partly filled song never
// leaves the function. The settings are copied first; then the instruments are sorted by number
// through a table of pointers and synthesised in that order. Sample bytes and card addresses
// advance together in that pass, so its order decides the memory layout. The patterns come last,
// because their events are checked against the channel count already stored in the song.
std::optional<BuiltSong> build_song(const TuneSource& src, std::string& error) {
    // Only minPeriod is tested, since the parser's 'periods' line sets it together with maxPeriod.
    if (!src.channels || !src.speed || !src.tempo || !src.restart || !src.flags || !src.minPeriod ||
        !src.panning || src.orders.empty()) {
        error =
            "the song needs channels, speed, tempo, restart, flags, periods, panning and orders";
        return std::nullopt;
    }
    BuiltSong out;
    Song& song = out.song;
    song.channelCount = *src.channels;
    song.initialSpeed = static_cast<uint8_t>(*src.speed);
    song.initialTempo = static_cast<uint8_t>(*src.tempo);
    song.restartPosition = *src.restart;
    song.flags = static_cast<uint8_t>(*src.flags);
    song.minPeriod = *src.minPeriod;
    song.maxPeriod = *src.maxPeriod;
    song.channelPanning.fill(*src.panning);
    song.orders = src.orders;

    // A null slot means the number has not been seen. With as many slots as instruments and
    // duplicates refused, no slot is null after the loop, so the next loop can dereference them
    // all.
    std::vector<const InstrumentSource*> instruments(src.instruments.size(), nullptr);
    for (const InstrumentSource& ins : src.instruments) {
        // Number 0 wraps to a huge index here and fails the range test.
        const size_t i = static_cast<size_t>(ins.number - 1);
        if (i >= instruments.size() || instruments[i] != nullptr) {
            error = std::to_string(ins.line) + ": instruments are numbered 1 to " +
                    std::to_string(instruments.size()) + ", each once";
            return std::nullopt;
        }
        // The parser accepts sample lengths from 2 up, so 0 can only be the default.
        if (ins.length == 0) {
            error = std::to_string(ins.line) + ": instrument " + std::to_string(ins.number) +
                    " has no 'sample' line";
            return std::nullopt;
        }
        instruments[i] = &ins;
    }
    uint32_t address = 0;
    for (const InstrumentSource* ins : instruments) {
        SongInstrument si;
        si.fadeout = ins->fadeout;
        si.autoVibratoType = ins->autoVibrato[0];
        si.autoVibratoSweep = ins->autoVibrato[1];
        si.autoVibratoDepth = ins->autoVibrato[2];
        si.autoVibratoRate = ins->autoVibrato[3];
        if (!ins->volumeEnvelope.points.empty()) si.volumeEnvelope = ins->volumeEnvelope;
        if (!ins->panningEnvelope.points.empty()) si.panningEnvelope = ins->panningEnvelope;
        SongSample s;
        s.start = address;
        s.loopStart = address + ins->loopStart;
        // With address 2000 and length 1001, end is 3000, the sample's last byte, and the next
        // sample starts at 3001.
        s.end = address + ins->length - 1;  // the extra loop byte
        s.voiceMode = static_cast<uint8_t>(
            kVoiceLoop | (ins->loop == LoopKind::pingpong ? kVoiceBidirectional : 0));
        s.volume = ins->volume;
        s.panning = ins->panning;
        s.relativePitch = ins->relativePitch;
        si.samples.push_back(s);
        song.instruments.push_back(si);
        SynthResult r = synthesise(*ins);
        // The addresses advance by ins->length, so synthesise must give exactly that many bytes or
        // later samples would be addressed wrongly.
        song.sampleData.insert(song.sampleData.end(), r.bytes.begin(), r.bytes.end());
        out.samples.push_back(std::move(r));
        address += ins->length;
    }
    song.sample8Count = static_cast<uint32_t>(song.sampleData.size());

    song.patterns.resize(src.patterns.size());
    std::vector<bool> seen(src.patterns.size(), false);
    for (const PatternSource& p : src.patterns) {
        const size_t i = static_cast<size_t>(p.number);
        if (i >= seen.size() || seen[i]) {
            error = std::to_string(p.line) + ": patterns are numbered 0 to " +
                    std::to_string(seen.size() - 1) + ", each once";
            return std::nullopt;
        }
        // With 4 channels, events on channels 0 to 3 pass. A surplus column of dotted cells makes
        // no event and is not noticed.
        for (const auto& row : p.pattern.rows)
            for (const SongEvent& e : row)
                if (e.channel >= song.channelCount) {
                    error = std::to_string(p.line) + ": pattern " + std::to_string(p.number) +
                            " has a column for channel " + std::to_string(e.channel) +
                            " but the song has " + std::to_string(song.channelCount) + " channels";
                    return std::nullopt;
                }
        seen[i] = true;
        song.patterns[i] = p.pattern;
    }
    return out;
}

}  // namespace kvt::tune
