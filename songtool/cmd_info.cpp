// cmd_info.cpp - kvt info SONG: what the image holds and what it takes of the card.
#include <cstdio>
#include <string>

#include "player/module_image.h"
#include "songimage/image_reader.h"
#include "songimage/image_writer.h"
#include "songimage/validate.h"
#include "songtool/commands.h"
#include "xm/sample_layout.h"

namespace kvt::tool {
namespace {

// Prints a readable report of a song to stdout, working from the finished image rather than from
// the source module. run_info loads the song with the same options and warnings as a conversion,
// decodes the image with read_image, and prints the header, card memory, orders, patterns and
// instruments in turn. The helpers above it turn single parts, such as envelopes, note ranges and
// sample addresses, into text. For an XM or MOD module the numbers are therefore those after
// conversion, and no file is written.
constexpr const char* kUsage =
    "usage: kvt info [options] SONG\n"
    "Shows a song's title, tracker, header, order list, patterns, instruments with their\n"
    "names, and card memory.\n"
    "SONG is a KVT image, or an XM or MOD module (shown as converted).\n"
    "  --card-memory SIZE   the card's memory: 256K, 512K, 768K or 1M (default 1M)\n"
    "  --fit, --clamp-loops, --no-mix-stereo, --drop-channels   as for kvt convert\n"
    "  -q, --quiet          no conversion warnings\n"
    "  -v, --verbose        every envelope point, also in the image's (length, value)\n"
    "                       form, and every conversion warning\n"
    "  -h, --help           this text\n";

const char* kWaveforms[4] = {"sine", "ramp up", "square", "ramp down"};

// An envelope as a tracker shows it, points at (tick, value); with `verbose` also in the
// image's form, (length to the next point, value).
std::string envelope_text(const SongEnvelope& e, bool verbose) {
    std::string s = std::to_string(e.points.size()) + (e.points.size() == 1 ? " point" : " points");
    // 255 marks an absent sustain point, and in loopEnd below an absent loop; loopStart is then
    // not looked at.
    s += e.sustain == 255 ? ", no sustain" : ", sustain " + std::to_string(e.sustain);
    if (e.loopEnd == 255) {
        s += ", no loop";
    } else {
        s += ", loop " + std::to_string(e.loopStart) + ".." + std::to_string(e.loopEnd);
    }
    // Up to four points are listed even without verbose; a longer envelope shows only its count,
    // sustain and loop.
    if (verbose || e.points.size() <= 4) {
        s += "; (tick, value):";
        uint32_t tick = 0;
        for (const SongEnvelopePoint& p : e.points) {
            s += " (" + std::to_string(tick) + "," + std::to_string(p.value) + ")";
            // A point stores the distance to the next one, so the tick is the sum of the lengths
            // before it: lengths 10, 20, 0 give ticks 0, 10 and 30.
            tick += p.length;
        }
    }
    if (verbose) {
        s += "; image (length, value):";
        for (const SongEnvelopePoint& p : e.points) {
            s += " (" + std::to_string(p.length) + "," + std::to_string(p.value) + ")";
        }
    }
    return s;
}

// A name from the song's facts, quoted, or nothing when the song names none.
std::string quoted(const std::vector<std::string>& names, size_t i) {
    // The list may be shorter than the number of instruments or samples. The leading space below
    // belongs to the result, so callers can append it directly and an absent name leaves no gap.
    if (i >= names.size() || names[i].empty()) return "";
    return " \"" + names[i] + "\"";
}

const char* source_of(const LoadedSong& loaded) {
    if (loaded.fromXm) return "XM module, converted";
    if (loaded.fromMod) return "MOD module, converted";
    return "KVT image";
}

// Notes count from 1, and 0 must not be passed because the subtraction would wrap. Note 1 is
// "C-0", note 50 is "C#4" (49 % 12 = 1, 49 / 12 = 4) and note 96 is "B-7".
std::string note_name(uint32_t note) {
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                    "F#", "G-", "G#", "A-", "A#", "B-"};
    return std::string(names[(note - 1) % 12]) + std::to_string((note - 1) / 12);
}

// The notes that play sample s, as ranges ("C-0..B-7").
std::string notes_of(const SongInstrument& ins, uint32_t s) {
    // noteSample is indexed from 0 while note_name counts from 1, hence the + 1 in both calls.
    // Each run of neighbouring notes with the same sample becomes one entry: a sample on indexes 0
    // to 47 gives "C-0..B-3".
    std::string out;
    for (uint32_t n = 0; n < 96; ++n) {
        if (ins.noteSample[n] != s) continue;
        uint32_t m = n;
        while (m + 1 < 96 && ins.noteSample[m + 1] == s) ++m;
        if (!out.empty()) out += ",";
        out += note_name(n + 1);
        if (m != n) out += ".." + note_name(m + 1);
        // Continues after the run just written; without this its later notes would be listed again
        // as shorter runs.
        n = m;
    }
    return out.empty() ? "none" : out;
}

void print_sample(const SongInstrument& ins, uint32_t s, const std::string& name) {
    const SongSample& r = ins.samples[s];
    const bool wide = r.voiceMode & kVoice16Bit;
    // The bidirectional bit is looked at only when the loop bit is set.
    const char* loop = !(r.voiceMode & kVoiceLoop)           ? "no loop"
                       : (r.voiceMode & kVoiceBidirectional) ? "bidirectional loop"
                                                             : "forward loop";
    // 16-bit samples hold voice addresses, which count words within a bank, so they are translated
    // to bytes for the card range. The end is inclusive, and the + 1 takes in the last word's
    // second byte. Start 0x40010 and end 0x4001F become 0x40020..0x4003F, which is 32 bytes for 16
    // words. The start, loop and end figures are printed untranslated.
    const uint32_t first = wide ? card_byte_address_16(r.start) : r.start;
    const uint32_t last = wide ? card_byte_address_16(r.end) + 1 : r.end;
    std::printf(
        "    sample %u%s: %s, %s, card %u..%u (%u bytes), start %u loop %u end %u, volume %u, "
        "pan %u, pitch %+d; notes %s\n",
        s, name.c_str(), wide ? "16-bit" : "8-bit", loop, first, last, last - first + 1, r.start,
        r.loopStart, r.end, r.volume, r.panning, r.relativePitch, notes_of(ins, s).c_str());
}

}  // namespace

int run_info(const Args& argv) {
    const ParsedArgs args = parse_args(argv, song_options({}));
    if (args.has("help")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const std::string& songPath = the_song(args);
    const xm::ConvertOptions options = conversion_options(args);
    const LoadedSong loaded = load_song(songPath, options);
    report_loading(loaded, args.has("quiet"), args.has("verbose"));
    const bool verbose = args.has("verbose");
    const Song song = read_image(loaded.image);

    const SongFacts& facts = song.facts;
    std::printf("file         %s (%s, %zu bytes)\n", loaded.path.c_str(), source_of(loaded),
                loaded.image.size());
    if (!facts.title.empty()) std::printf("title        %s\n", facts.title.c_str());
    if (!facts.tracker.empty()) std::printf("tracker      %s\n", facts.tracker.c_str());
    std::printf("channels     %u\n", song.channelCount);
    std::printf("speed        %u ticks per row\n", song.initialSpeed);
    // The inner division is done in integers, so the rate shown is that of a whole tick length:
    // tempo 125 gives 2983615 / 125 = 23868 and 49.99 ticks a second, not an even 50.
    std::printf("tempo        %u (%.2f ticks a second)\n", song.initialTempo,
                1193182.0 / (2983615 / song.initialTempo));
    std::printf("frequencies  %s, pitch values %d..%d\n",
                (song.flags & kFlagLinearFrequencies) ? "linear" : "periods", song.minPeriod,
                song.maxPeriod);
    std::printf("panning      %s\n", (song.flags & kFlagIgnoreSamplePanning)
                                         ? "notes leave the channel's panning alone"
                                         : "notes take their sample's panning");
    std::printf("samples      %s\n", (song.flags & kFlagDeltaSamples) ? "delta-encoded" : "plain");
    std::printf("channel pan ");
    for (uint32_t c = 0; c < song.channelCount; ++c) std::printf(" %u", song.channelPanning[c]);
    std::printf("\n");
    // sample16Count is in words, so it counts double here. The percentage below is rounded up, so
    // that even one byte in use shows as 1%, and is worked out in 64 bits so that the product with
    // 100 cannot wrap.
    const uint32_t block = song.sample8Count + 2 * song.sample16Count;
    std::printf(
        "card memory  %s of %s bytes (%u%%): %s bytes of 8-bit data, %s words of 16-bit data\n",
        xm::grouped(block).c_str(), xm::grouped(options.cardMemory).c_str(),
        static_cast<unsigned>((uint64_t{block} * 100 + options.cardMemory - 1) /
                              options.cardMemory),
        xm::grouped(song.sample8Count).c_str(), xm::grouped(song.sample16Count).c_str());

    std::printf("\norders       %zu, restart at %u; the pattern of each position:\n ",
                song.orders.size(), song.restartPosition);
    for (size_t i = 0; i < song.orders.size(); ++i) {
        std::printf(" %u", song.orders[i]);
        // Breaks the line after every 16 positions, but not after the last one, which would leave
        // an empty line.
        if (i % 16 == 15 && i + 1 < song.orders.size()) std::printf("\n ");
    }
    std::printf("\n\npatterns     %zu\n  pattern  rows  events  bytes\n", song.patterns.size());
    // The header view reads straight from the image bytes, so loaded must stay alive and unchanged
    // while it is used.
    const ModuleHeader h{loaded.image.data()};
    for (size_t p = 0; p < song.patterns.size(); ++p) {
        // A pattern with offset 0 has no data of its own in the image. It gets no row in the
        // table, though the count above includes it.
        if (h.patternOffset(static_cast<uint32_t>(p)) == 0) continue;
        size_t events = 0;
        for (const auto& row : song.patterns[p].rows) events += row.size();
        // The size comes from packing the decoded pattern again, not from the distance between
        // offsets.
        std::printf("  %7zu  %4zu  %6zu  %5zu\n", p, song.patterns[p].rows.size(), events,
                    pack_pattern(song.patterns[p]).size());
    }
    std::printf("\ninstruments  %zu\n", song.instruments.size());
    for (size_t i = 0; i < song.instruments.size(); ++i) {
        const SongInstrument& ins = song.instruments[i];
        // Instruments are numbered from 1 here, but their samples from 0. The mask keeps the
        // waveform index within the four names.
        std::printf(
            "  instrument %zu%s: %zu sample%s, fadeout %u, auto-vibrato %s sweep %u depth %u rate "
            "%u\n",
            i + 1, quoted(facts.instrumentNames, i).c_str(), ins.samples.size(),
            ins.samples.size() == 1 ? "" : "s", ins.fadeout, kWaveforms[ins.autoVibratoType & 3],
            ins.autoVibratoSweep, ins.autoVibratoDepth, ins.autoVibratoRate);
        std::printf("    volume envelope: %s\n",
                    envelope_text(ins.volumeEnvelope, verbose).c_str());
        std::printf("    panning envelope: %s\n",
                    envelope_text(ins.panningEnvelope, verbose).c_str());
        // Stands in when the facts hold no sample names for this instrument; quoted then gives
        // nothing for each sample. It is a named object because names is a reference to it.
        const std::vector<std::string> none;
        const auto& names = i < facts.sampleNames.size() ? facts.sampleNames[i] : none;
        for (uint32_t s = 0; s < ins.samples.size(); ++s) print_sample(ins, s, quoted(names, s));
    }
    return kExitOk;
}

}  // namespace kvt::tool
