// fixed_layout.cpp - checks a packed image against the demo's fixed layout.
#include "demo/generator/fixed_layout.h"

#include <algorithm>

#include "player/module_image.h"

namespace kvt::tune {
namespace {

// Compares a packed tune image byte by byte with the constants of fixed_layout.h and collects a
// sentence for each difference instead of stopping at the first. check_image() resets the caller's
// census and runs a Checker, which goes through header, instrument records, patterns and sample
// data in that order. The pattern walk also fills the census, whose totals are tested once the
// last pattern has been read. Sample bytes are decoded in a private copy, so the image itself
// stays as it was passed.
constexpr uint8_t kKeyOffNote = 97;
constexpr uint8_t kEffectPortaDown = 0x02;
constexpr uint8_t kEffectTonePorta = 0x03;
constexpr uint8_t kEffectSetVolume = 0x0C;
constexpr uint8_t kEffectSpeed = 0x0F;
// The delay effects have a single number each in the image: the messages below write 0x31 as EDx
// and 0x32 as EEx.
constexpr uint8_t kEffectNoteDelay = 0x31;
constexpr uint8_t kEffectPatternDelay = 0x32;

// Meant for one run() per object: faults_ and the census only accumulate, so a second run would
// count every event twice.
class Checker {
  public:
    Checker(std::span<const uint8_t> image, EventCensus& census) : img_(image), census_(census) {}

    std::vector<std::string> run() {
        if (img_.size() != kImageSize) {
            fault("the image has " + std::to_string(img_.size()) + " bytes, the layout fixes " +
                  std::to_string(kImageSize));
            // Header, instrument records and patterns lie below kSampleDataOffset, and the checks
            // read them at fixed offsets without testing bounds. A shorter image therefore ends
            // here with the size fault alone, while any other wrong size still gets the remaining
            // checks.
            if (img_.size() < kSampleDataOffset) return faults_;
        }
        check_header();
        check_instruments();
        check_patterns();
        check_samples();
        return faults_;
    }

  private:
    void fault(const std::string& s) { faults_.push_back(s); }
    // No bounds check: the caller must know that four bytes exist at this offset.
    uint32_t u32(uint32_t at) const { return read_le32(&img_[at]); }

    // Both sides widen to 64 bits, so unsigned 32-bit fields and negative values pass through the
    // same comparison without wrapping.
    void expect(const std::string& what, int64_t got, int64_t want) {
        if (got != want)
            fault(what + " is " + std::to_string(got) + ", the layout fixes " +
                  std::to_string(want));
    }

    void check_header() {
        expect("the magic", u32(header::magic), 0x0054564B);
        expect("orderCount", u32(header::orderCount), kOrderCount);
        expect("restartPosition", u32(header::restartPosition), kRestartPosition);
        expect("channelCount", u32(header::channelCount), kChannelCount);
        expect("patternCount", u32(header::patternCount), kPatternCount);
        expect("instrumentCount", u32(header::instrumentCount), kInstrumentCount);
        expect("initialSpeed", img_[header::initialSpeed], kInitialSpeed);
        expect("initialTempo", img_[header::initialTempo], kInitialTempo);
        expect("flags", img_[header::flags], kFlags);
        expect("the reserved header byte", img_[header::reserved], 0);
        expect("sampleDataOffset", u32(header::sampleDataOffset), kSampleDataOffset);
        expect("sample8Count", u32(header::sample8Count), kSample8Count);
        expect("sample16Count", u32(header::sample16Count), 0);
        // The cast restores the sign before widening. The minimum, -18432, is stored as 0xFFFFB800
        // and would otherwise arrive as 4294948864.
        expect("minPeriod", static_cast<int32_t>(u32(header::minPeriod)), kMinPeriod);
        expect("maxPeriod", static_cast<int32_t>(u32(header::maxPeriod)), kMaxPeriod);
        for (uint32_t c = 0; c < header::kMaxChannels; ++c)
            expect("channelPanning[" + std::to_string(c) + "]", img_[header::channelPanning + c],
                   kChannelPanning);
        // The whole order table is compared, so the entries after the 35 used ones must be zero.
        for (uint32_t i = 0; i < header::kMaxOrders; ++i)
            expect("order " + std::to_string(i), img_[header::orderList + i],
                   i < kOrderCount ? kOrders[i] : 0);
        // Records follow each other without gaps: instrument index 1 must be at 0x750 + 272 =
        // 0x860. Eight records end at 0xFD0, exactly where the patterns begin. Unused entries must
        // be 0.
        for (uint32_t i = 0; i < header::kMaxInstruments; ++i)
            expect("instrumentOffsets[" + std::to_string(i) + "]",
                   u32(header::instrumentOffsets + 4 * i),
                   i < kInstrumentCount ? kInstrumentsOffset + i * kInstrumentRecordSize : 0);
    }

    void check_instruments() {
        for (uint32_t i = 0; i < kInstrumentCount; ++i) {
            const FixedInstrument& f = kInstruments[i];
            const uint32_t r = kInstrumentsOffset + i * kInstrumentRecordSize;
            const std::string who = "instrument " + std::to_string(i + 1) + ": ";
            expect(who + "sampleCount", u32(r + instrument::sampleCount), 1);
            // With one sample per instrument, index 0 is the only valid target. Each note that
            // breaks this adds its own fault, so one bad table can give many equal lines.
            for (uint32_t n = 0; n < instrument::kNotes; ++n)
                if (img_[r + instrument::noteSample + n] != 0)
                    fault(who + "noteSample maps a note to another sample");
            expect(who + "fadeout", read_le16(&img_[r + instrument::fadeout]), f.fadeout);
            // Reads four consecutive bytes, which must be in the order of
            // FixedInstrument::autoVibrato: type, sweep, depth, rate.
            for (uint32_t k = 0; k < 4; ++k)
                expect(who + "auto-vibrato value " + std::to_string(k),
                       img_[r + instrument::autoVibratoType + k], f.autoVibrato[k]);
            // The image stores the index of the last point, not the number of points: 3 points
            // give 2.
            expect(who + "volEnvEnd", img_[r + instrument::volEnvEnd], f.pointCount - 1);
            expect(who + "volEnvSustain", img_[r + instrument::volEnvSustain], f.sustain);
            expect(who + "volEnvLoopStart", img_[r + instrument::volEnvLoopStart], f.loopStart);
            expect(who + "volEnvLoopEnd", img_[r + instrument::volEnvLoopEnd], f.loopEnd);
            // Each point takes 4 bytes, a 16-bit length and then a 16-bit value. Points beyond
            // pointCount must be zero, and the panning envelope has to be the same for every
            // instrument: a single point of length 0 and value 32.
            for (uint32_t p = 0; p < instrument::kEnvelopePoints; ++p) {
                const uint8_t* pt = &img_[r + instrument::volEnvPoints + 4 * p];
                const uint16_t len = p < f.pointCount ? f.points[p][0] : 0;
                const uint16_t val = p < f.pointCount ? f.points[p][1] : 0;
                expect(who + "volume point " + std::to_string(p) + " length", read_le16(pt), len);
                expect(who + "volume point " + std::to_string(p) + " value", read_le16(pt + 2),
                       val);
                const uint8_t* pp = &img_[r + instrument::panEnvPoints + 4 * p];
                expect(who + "panning point " + std::to_string(p) + " length", read_le16(pp), 0);
                expect(who + "panning point " + std::to_string(p) + " value", read_le16(pp + 2),
                       p == 0 ? 32 : 0);
            }
            expect(who + "panEnvEnd", img_[r + instrument::panEnvEnd], 0);
            expect(who + "panEnvSustain", img_[r + instrument::panEnvSustain], 255);
            expect(who + "panEnvLoopStart", img_[r + instrument::panEnvLoopStart], 0);
            expect(who + "panEnvLoopEnd", img_[r + instrument::panEnvLoopEnd], 255);
            for (uint32_t b = 0xD2; b < instrument::kFixedSize; ++b)
                if (img_[r + b] != 0) fault(who + "reserved bytes are not zero");
            const uint8_t* s = &img_[r + instrument::samples];
            expect(who + "sample start", read_le24(s + sample::start), f.start);
            expect(who + "sample loopStart", read_le24(s + sample::loopStart), f.sampleLoopStart);
            expect(who + "sample end", read_le24(s + sample::end), f.end);
            expect(who + "voiceMode", s[sample::voiceMode], f.voiceMode);
            expect(who + "sample volume", s[sample::volume], f.volume);
            expect(who + "sample panning", s[sample::panning], f.panning);
            // Read as signed 16-bit: -3072 is stored as 0xF400, which would compare as 62464
            // without the cast.
            expect(who + "relativePitch",
                   static_cast<int16_t>(read_le16(s + sample::relativePitch)), f.relativePitch);
            expect(who + "sample reserved bytes", read_le16(s + 14), 0);
        }
    }

    // `p` points just past the flag byte. The caller has already made sure that all the bytes the
    // flag announces are inside the image, so the reads here need no test. Their order is fixed:
    // note and instrument, volume, effect and parameter.
    void check_event(const std::string& where, uint8_t flag, const uint8_t* p) {
        const uint8_t kind = flag & 0xE0;
        // The allowed mixes are note (0x20), note with effect (0xA0), effect alone (0x80) and note
        // with volume (0x60). Anything else is reported and left out of the census, though the
        // caller still steps over its bytes.
        if (kind != 0x20 && kind != 0xA0 && kind != 0x80 && kind != 0x60) {
            fault(where + ": an event with flag bits 0x" + hex(kind) +
                  " (only 0x20, 0xA0, 0x80, 0x60 are allowed)");
            return;
        }
        if ((flag & 0x1F) >= kChannelCount)
            fault(where + ": an event for channel " + std::to_string(flag & 0x1F));
        ++census_.events;
        if (flag & 0x20) {
            const uint8_t note = *p++;
            const uint8_t ins = *p++;
            if (note == kKeyOffNote) {
                ++census_.keyOffs;
            } else if (note >= 1 && note <= 96) {
                census_.lowestNote = std::min<int>(census_.lowestNote, note);
                census_.highestNote = std::max<int>(census_.highestNote, note);
            } else {
                fault(where + ": note byte " + std::to_string(note));
            }
            // Instrument numbers count from 1, and 0 is accepted too.
            if (ins > kInstrumentCount) fault(where + ": instrument " + std::to_string(ins));
        }
        if (flag & 0x40) {
            const uint8_t v = *p++;
            // A volume byte is the volume plus 0x10, so 0x10 to 0x50 mean 0 to 64. The layout's
            // range of 8 to 56 appears as 0x18 to 0x48.
            if (v < 0x10 || v > 0x50) {
                fault(where + ": volume byte 0x" + hex(v) + " does not set a volume");
            } else {
                census_.lowestVolume = std::min(census_.lowestVolume, v - 0x10);
                census_.highestVolume = std::max(census_.highestVolume, v - 0x10);
            }
        }
        if (flag & 0x80) {
            const uint8_t effect = *p++;
            const uint8_t param = *p++;
            switch (effect) {
                case kEffectPortaDown:
                case kEffectTonePorta:
                // The volume set by this effect does not enter the census; lowestVolume and
                // highestVolume follow volume bytes only.
                case kEffectSetVolume:
                case kEffectNoteDelay:
                case kEffectPatternDelay:
                    break;
                case kEffectSpeed:
                    // One effect number serves two purposes: parameters from 0x20 up change the
                    // tempo, lower ones the speed. A speed of 0 is not in kSpeeds and so is a
                    // fault.
                    if (param >= 0x20) {
                        fault(where + ": F" + hex(param) + " changes the tempo");
                    } else if (std::find(std::begin(kSpeeds), std::end(kSpeeds), param) ==
                               std::end(kSpeeds)) {
                        fault(where + ": speed " + std::to_string(param) +
                              " (only 1, 3, 11, 12, 24)");
                    } else if (std::find(census_.speeds.begin(), census_.speeds.end(), param) ==
                               census_.speeds.end()) {
                        census_.speeds.push_back(param);
                    }
                    break;
                default:
                    fault(where + ": effect number 0x" + hex(effect) +
                          " (only 2xx, 3xx, Cxx, Fxx, EDx, EEx)");
            }
        }
    }

    void check_patterns() {
        uint32_t at = kPatternsOffset;
        for (uint32_t i = 0; i < header::kMaxPatterns; ++i) {
            const uint32_t off = u32(header::patternOffsets + 4 * i);
            if (i >= kPatternCount) {
                expect("patternOffsets[" + std::to_string(i) + "]", off, 0);
                continue;
            }
            expect("the offset of pattern " + std::to_string(i), off, at);
            // Patterns must be packed back to back, so each one has to start where the previous
            // ended. Once an offset is wrong the position is no longer known, and the walk stops
            // without testing the census totals. The second condition keeps the row count's four
            // bytes inside the image.
            if (off != at || at + 4 > img_.size()) return;
            const uint32_t rows = u32(at);
            expect("the row count of pattern " + std::to_string(i), rows, kPatternRows[i]);
            at += 4;
            for (uint32_t row = 0; row < rows; ++row) {
                const std::string where =
                    "pattern " + std::to_string(i) + " row " + std::to_string(row);
                int lastChannel = -1;
                // A zero flag ends the row, so an empty row is a single zero byte. An event on
                // channel 0 cannot be mistaken for it, because its kind bits are set.
                while (at < img_.size() && img_[at] != 0) {
                    const uint8_t flag = img_[at];
                    // The flag byte plus what its bits announce: 0xA0 gives 1 + 2 + 2 = 5 bytes,
                    // 0x60 gives 1 + 2 + 1 = 4.
                    const uint32_t size = 1 + ((flag & 0x20) ? 2 : 0) + ((flag & 0x40) ? 1 : 0) +
                                          ((flag & 0x80) ? 2 : 0);
                    if (at + size > img_.size()) break;
                    // Channels must rise strictly within a row, so a second event for the same
                    // channel is a fault as well. Starting from -1 lets channel 0 come first.
                    if (static_cast<int>(flag & 0x1F) <= lastChannel)
                        fault(where + ": events out of channel order");
                    lastChannel = flag & 0x1F;
                    check_event(where, flag, &img_[at + 1]);
                    at += size;
                }
                ++at;  // the row's zero byte
            }
        }
        census_.patternBytes = at - kPatternsOffset;
        // kPatternsLast is inclusive, hence the + 1: 0x2A8B - 0xFD0 = 6843 bytes, ending right
        // where the sample data starts.
        const uint32_t want = kPatternsLast + 1 - kPatternsOffset;
        if (census_.patternBytes != want) {
            // Signed, so that a shortfall comes out negative and can be worded as too few.
            const int64_t diff = static_cast<int64_t>(census_.patternBytes) - want;
            fault("the patterns take " + std::to_string(census_.patternBytes) +
                  " bytes, the layout fixes " + std::to_string(want) + " (0xFD0 to 0x2A8A): " +
                  std::to_string(diff < 0 ? -diff : diff) + (diff < 0 ? " too few" : " too many"));
        }
        // The extremes must be reached, not merely respected: a tune that stays within 40 to 80
        // fails too. Without any note the census keeps 255 and 0, which also fails.
        if (census_.lowestNote != kLowestNote || census_.highestNote != kHighestNote)
            fault("the notes range from " + std::to_string(census_.lowestNote) + " to " +
                  std::to_string(census_.highestNote) + ", the layout fixes 33 to 85");
        if (census_.keyOffs != kKeyOffs)
            fault("there are " + std::to_string(census_.keyOffs) +
                  " key-offs, the layout fixes 240");
        if (census_.lowestVolume != kLowestVolume || census_.highestVolume != kHighestVolume)
            fault("the volume bytes set volumes from " + std::to_string(census_.lowestVolume) +
                  " to " + std::to_string(census_.highestVolume) + ", the layout fixes 8 to 56");
        // Comparing sizes is enough, since check_event() adds a speed only if it is in kSpeeds and
        // not yet listed.
        if (census_.speeds.size() != std::size(kSpeeds))
            fault("not every one of the speeds 1, 3, 11, 12, 24 is used");
    }

    void check_samples() {
        // The fixed sample offsets index the data directly below, which is only valid when the
        // block has its full 12592 bytes.
        if (img_.size() != kImageSize) return;
        std::vector<uint8_t> data(img_.begin() + kSampleDataOffset, img_.end());
        uint8_t sum = 0;
        // Undoes the delta encoding with a running sum modulo 256: 5, 3, 0xFE become 5, 8, 6. The
        // sum runs on through the whole block and does not restart at each sample.
        for (uint8_t& b : data) b = sum = static_cast<uint8_t>(sum + b);
        for (uint32_t i = 0; i < kInstrumentCount; ++i) {
            const FixedInstrument& f = kInstruments[i];
            const bool pingpong = f.voiceMode & kVoiceBidirectional;
            // `end` is the index of the sample's last byte, an extra one that synthesise() fills
            // in the same way: a ping-pong loop repeats its neighbour, a forward loop the byte at
            // loopStart. All these offsets count from the start of the sample block, not of the
            // sample.
            const uint8_t want = pingpong ? data[f.end - 1] : data[f.sampleLoopStart];
            if (data[f.end] != want)
                fault("instrument " + std::to_string(i + 1) +
                      ": the byte at the sample's end does not repeat the byte at " +
                      (pingpong ? "end - 1" : "loopStart"));
        }
        // The padding is tested after decoding, so its first stored byte must cancel the sum left
        // by the last sample, and the other three must be zero.
        for (uint32_t k = kSampleBytes; k < kSample8Count; ++k)
            if (data[k] != 0) fault("the padding after the samples does not decode to zeros");
    }

    // Gives exactly two digits, so 0x0F becomes "0F"; bits above the low byte are dropped.
    static std::string hex(uint32_t v) {
        static const char* digits = "0123456789ABCDEF";
        std::string s;
        s += digits[(v >> 4) & 15];
        s += digits[v & 15];
        return s;
    }

    // A view, not a copy: the caller's image must stay alive and unchanged during run().
    std::span<const uint8_t> img_;
    EventCensus& census_;
    std::vector<std::string> faults_;
};

}  // namespace

// The reset lets a census be passed again without old counts leaking in. If the image is too short
// to be walked, the census keeps these starting values.
std::vector<std::string> check_image(std::span<const uint8_t> image, EventCensus& census) {
    census = EventCensus{};
    return Checker(image, census).run();
}

}  // namespace kvt::tune
