// seed_songs.cpp - the seed songs of the fuzz corpora, as KVT images and as XM files.
#include "fuzz/seed_songs.h"

#include <cstring>

#include "player/module_image.h"
#include "songimage/image_writer.h"
#include "songimage/validate.h"

namespace kvt::fuzz {
namespace {

// Pitch bounds wide enough for notes 1..96 with slides in either frequency mode.
constexpr int32_t kLinearMin = -16 * 256 * 12;
constexpr int32_t kLinearMax = 16 * 256 * 12;
constexpr int32_t kPeriodMin = 50;
constexpr int32_t kPeriodMax = 7680 * 16;

// An event belongs to the channel it carries, not to its place in the row, so the builders push
// events in rising channel order. Fields that a helper leaves alone keep their SongEvent defaults.
SongEvent note(uint8_t channel, uint8_t n, uint8_t instrument) {
    SongEvent e;
    e.channel = channel;
    e.note = n;
    e.instrument = instrument;
    return e;
}

SongEvent effect(uint8_t channel, uint8_t number, uint8_t param) {
    SongEvent e;
    e.channel = channel;
    e.effect = number;
    e.param = param;
    return e;
}

SongEvent volume(uint8_t channel, uint8_t byte) {
    SongEvent e;
    e.channel = channel;
    e.volume = byte;
    return e;
}

// Appends an 8-bit sample of `length` bytes of a saw wave; with a loop, the extra byte at
// `end` repeats the byte the card reads next. Gives its record.
SongSample add_sample8(Song& song, uint32_t length, uint8_t mode, uint32_t loop_start) {
    // Needs a length of at least 1, since the end is the address of the last byte; a bidirectional
    // loop needs at least 2.
    SongSample s;
    s.start = static_cast<uint32_t>(song.sampleData.size());
    for (uint32_t i = 0; i < length; ++i) song.sampleData.push_back(static_cast<uint8_t>(i * 16));
    s.end = s.start + length - 1;
    s.loopStart = s.start + loop_start;
    s.voiceMode = mode;
    if (mode & kVoiceLoop) {
        // A forward loop reads its first byte after the last one; a bidirectional loop turns round
        // and reads the byte before the last. For 64 bytes from address 0 looping at 8, the end is
        // 63, byte 8 is appended and the end becomes 64.
        const uint32_t repeat = (mode & kVoiceBidirectional) ? s.end - 1 : s.loopStart;
        song.sampleData.push_back(song.sampleData[repeat]);
        ++s.end;
    }
    // Takes all data so far as 8-bit, which holds only while no 16-bit sample has been added.
    song.sample8Count = static_cast<uint32_t>(song.sampleData.size());
    return s;
}

// Appends a 16-bit sample after all 8-bit data (call it last); addresses in the voice
// registers' 16-bit form.
SongSample add_sample16(Song& song, uint32_t words, uint8_t mode, uint32_t loop_start) {
    // Words must start at an even byte offset. The padding byte counts as 8-bit data, so that the
    // total stays sample8Count plus twice sample16Count.
    if (song.sampleData.size() % 2 != 0) {
        song.sampleData.push_back(0);
        ++song.sample8Count;
    }
    const uint32_t first = static_cast<uint32_t>(song.sampleData.size());
    for (uint32_t i = 0; i < words; ++i) {
        const uint16_t v = static_cast<uint16_t>(i * 4096);
        song.sampleData.push_back(static_cast<uint8_t>(v));
        song.sampleData.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Byte offset of the last word, not of its last byte. With 82 bytes before it, a sample of 64
    // words has its last word at 208; a bidirectional loop repeats the word at 206 and moves the
    // end to 210.
    uint32_t last = first + 2 * (words - 1);
    if (mode & kVoiceLoop) {
        const uint32_t repeat = (mode & kVoiceBidirectional) ? last - 2 : first + 2 * loop_start;
        song.sampleData.push_back(song.sampleData[repeat]);
        song.sampleData.push_back(song.sampleData[repeat + 1]);
        last += 2;
    }
    // Counted afresh from the end of the 8-bit data, so a second 16-bit sample is added to the
    // first and the extra loop words are included.
    song.sample16Count = static_cast<uint32_t>(song.sampleData.size() - song.sample8Count) / 2;
    SongSample s;
    // The offsets stay in bytes up to here and are converted once, after the end has been moved
    // for the loop.
    s.start = card_voice_address_16(first);
    s.end = card_voice_address_16(last);
    s.loopStart = card_voice_address_16(first + 2 * loop_start);
    s.voiceMode = static_cast<uint8_t>(mode | kVoice16Bit);
    return s;
}

// Spreads the 96 notes over the samples in turn: with four samples, entries 0 to 3 name samples 0
// to 3 and entry 4 names sample 0 again. The list must not be empty, as its size is the divisor,
// and the map is filled before the move empties the list.
SongInstrument instrument_with(std::vector<SongSample> samples) {
    SongInstrument ins;
    for (uint32_t n = 0; n < 96; ++n) ins.noteSample[n] = static_cast<uint8_t>(n % samples.size());
    ins.samples = std::move(samples);
    return ins;
}

// The pitch bounds are in the unit of the chosen frequency mode, so flag and bounds must change
// together. All 32 pannings are set, whatever the channel count.
Song base_song(uint32_t channels, bool linear) {
    Song song;
    song.channelCount = channels;
    song.flags = linear ? kFlagLinearFrequencies : 0;
    song.minPeriod = linear ? kLinearMin : kPeriodMin;
    song.maxPeriod = linear ? kLinearMax : kPeriodMax;
    for (uint32_t c = 0; c < 32; ++c)
        song.channelPanning[c] = static_cast<uint8_t>(c % 2 ? 192 : 64);
    return song;
}

SongPattern empty_pattern(uint32_t rows) {
    SongPattern p;
    p.rows.resize(rows);
    return p;
}

// The smallest song here: one channel, one order, one row, and neither instruments nor sample
// data.
Song tiny_song() {
    Song song = base_song(1, true);
    song.orders = {0};
    song.patterns.push_back(empty_pattern(1));
    return song;
}

// Every stored effect number on channel 1 under a note on channel 0, one per row, and every
// volume byte with a command in a second pattern.
Song effects_song() {
    Song song = base_song(4, true);
    SongSample looped = add_sample8(song, 64, kVoiceLoop, 8);
    SongSample once = add_sample8(song, 48, 0, 0);
    song.instruments.push_back(instrument_with({looped, once}));

    SongPattern fx = empty_pattern(64);
    for (uint8_t n = 0; n < 0x34; ++n) {
        auto& row = fx.rows[n];
        row.push_back(note(0, static_cast<uint8_t>(24 + n % 48), 1));
        const bool extended = n >= 0x24;
        // Flow effects jump about; keep their targets inside the song.
        uint8_t param =
            extended ? static_cast<uint8_t>(n % 16) : static_cast<uint8_t>(0x10 + 3 * n);
        // The general formula would give 0x10 + 3 * 11 = 49 here, far beyond the three orders of
        // this song.
        if (n == 0x0B) param = 1;
        if (n == 0x0D) param = 0x00;
        if (n == 0x0F) param = 0x03;
        if (n == 0x21) param = 0x12;
        row.push_back(effect(1, n, param));
        // The same effect with a zero parameter, so that each number is played both ways in one
        // row.
        row.push_back(effect(2, n, 0));
    }
    fx.rows[60].push_back(note(0, kNoteKeyOff, 0));
    SongPattern vol = empty_pattern(64);
    for (uint32_t r = 0; r < 64; ++r) {
        vol.rows[r].push_back(note(0, static_cast<uint8_t>(36 + r % 24), 1));
        // Runs from 0x10 to 0xFC in steps of 3 or 4, while channel 3 below takes each byte from
        // 0xFF down to 0xC0.
        vol.rows[r].push_back(volume(1, static_cast<uint8_t>(0x10 + r * 15 / 4)));
        vol.rows[r].push_back(volume(3, static_cast<uint8_t>(0xFF - r)));
    }
    song.patterns = {fx, vol};
    song.orders = {0, 1, 0};
    song.restartPosition = 1;
    return song;
}

// Envelopes with sustain and loops, fade-out and auto-vibrato, in period mode.
Song envelopes_song() {
    Song song = base_song(2, false);
    SongSample s = add_sample8(song, 128, kVoiceLoop | kVoiceBidirectional, 32);
    SongInstrument ins = instrument_with({s});
    ins.fadeout = 0x400;
    ins.autoVibratoType = 2;
    ins.autoVibratoSweep = 8;
    ins.autoVibratoDepth = 12;
    ins.autoVibratoRate = 40;
    ins.volumeEnvelope = {{{4, 0}, {8, 64}, {16, 32}, {0, 48}}, 1, 1, 2};
    ins.panningEnvelope = {{{6, 0}, {6, 64}, {0, 32}}, 255, 0, 2};
    song.instruments.push_back(ins);
    // Both instruments hold the same sample record, so the data is stored once.
    SongInstrument plain = instrument_with({s});
    plain.volumeEnvelope = {{{1, 64}, {0, 0}}, 0, 0, 255};
    song.instruments.push_back(plain);

    SongPattern p = empty_pattern(32);
    p.rows[0] = {note(0, 49, 1), note(1, 61, 2)};
    p.rows[8] = {note(0, kNoteKeyOff, 0), effect(1, 0x15, 3)};
    p.rows[16] = {note(0, 37, 1), note(1, kNoteKeyOff, 0)};
    p.rows[20] = {effect(0, 0x14, 2)};
    // Instrument 3 is one past the two that the song has, so the player meets a note without an
    // instrument. Note 96 is the top of the note range.
    p.rows[24] = {note(0, 13, 3), note(1, 96, 1)};
    song.patterns = {p};
    song.orders = {0};
    return song;
}

// 8- and 16-bit samples, every loop kind, delta-encoded data.
Song samples_song() {
    Song song = base_song(3, true);
    song.flags |= kFlagDeltaSamples | kFlagIgnoreSamplePanning;
    SongSample a = add_sample8(song, 40, 0, 0);
    SongSample b = add_sample8(song, 41, kVoiceLoop, 0);
    // The 16-bit samples come after both 8-bit ones: add_sample8 would otherwise count their words
    // as 8-bit data.
    SongSample c = add_sample16(song, 64, kVoiceLoop | kVoiceBidirectional, 16);
    SongSample d = add_sample16(song, 30, 0, 0);
    SongInstrument ins = instrument_with({a, b, c, d});
    song.instruments.push_back(ins);
    SongPattern p = empty_pattern(16);
    for (uint8_t r = 0; r < 16; ++r) {
        // Notes rise by one a row, so successive rows step through the four samples of the note
        // map.
        p.rows[r].push_back(note(0, static_cast<uint8_t>(40 + r), 1));
        if (r % 4 == 0) p.rows[r].push_back(effect(1, 0x09, static_cast<uint8_t>(r)));
        if (r % 3 == 0) p.rows[r].push_back(note(2, static_cast<uint8_t>(60 - r), 1));
    }
    song.patterns = {p};
    song.orders = {0, 0};
    return song;
}

// All 32 channels at speed 1 and the highest tempo.
Song wide_song() {
    Song song = base_song(32, false);
    song.initialSpeed = 1;
    song.initialTempo = 255;
    song.instruments.push_back(instrument_with({add_sample8(song, 32, kVoiceLoop, 0)}));
    SongPattern p = empty_pattern(4);
    for (uint8_t c = 0; c < 32; ++c) {
        // Eight channels share each row, still in rising order, and the notes run from 1 to 94,
        // inside the range of 96.
        p.rows[c % 4].push_back(note(c, static_cast<uint8_t>(1 + 3 * c), 1));
    }
    song.patterns = {p};
    song.orders = {0};
    return song;
}

// ---- XM files ----

void put16(std::vector<uint8_t>& out, uint32_t v) {
    // Low byte first, as XM files store numbers; bits above the sixteenth are dropped.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Fills exactly `width` bytes: longer text is cut and shorter text padded with zeros, so the
// fields after it keep their offsets.
void put_text(std::vector<uint8_t>& out, const char* text, size_t width) {
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < width; ++i) out.push_back(i < n ? static_cast<uint8_t>(text[i]) : 0);
}

// Zero in a field means that it is absent, and put_pattern then leaves it out of the packed cell.
struct XmCell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

// Values are held as 16 bits for both widths; put_instrument narrows them and turns lengths and
// loop points into bytes.
struct XmSample {
    std::vector<int16_t> values;
    bool sixteen = false;
    uint8_t loop = 0;                        // 0 none, 1 forward, 2 ping-pong
    uint32_t loopStart = 0, loopLength = 0;  // in sample points
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct XmInstrument {
    std::vector<XmSample> samples;
    bool volumeEnvelope = false;
    bool panningEnvelope = false;
    uint16_t fadeout = 0;
};

// Each row must have `channels` cells: the header states the count, but put_pattern writes
// whatever the rows hold.
struct XmSong {
    uint16_t channels = 4;
    uint16_t flags = 1;
    uint16_t speed = 6, bpm = 125;
    uint16_t restart = 0;
    std::vector<uint8_t> orders;
    std::vector<std::vector<std::vector<XmCell>>> patterns;  // [pattern][row][channel]
    std::vector<XmInstrument> instruments;
};

void put_pattern(std::vector<uint8_t>& out, const std::vector<std::vector<XmCell>>& rows) {
    std::vector<uint8_t> packed;
    for (const auto& row : rows) {
        for (const XmCell& c : row) {
            // The top bit marks a packed cell, which a raw cell cannot show because its first byte
            // is a note of at most 97. An empty cell is the single byte 0x80; note 61, instrument
            // 1, effect 4, parameter 0x46 gives 0x9B and those four bytes.
            uint8_t flags = 0x80;
            if (c.note) flags |= 0x01;
            if (c.instrument) flags |= 0x02;
            if (c.volume) flags |= 0x04;
            if (c.effect) flags |= 0x08;
            if (c.param) flags |= 0x10;
            if (flags == 0x9F) {  // every field: the unpacked form
                packed.insert(packed.end(), {c.note, c.instrument, c.volume, c.effect, c.param});
                continue;
            }
            packed.push_back(flags);
            for (uint8_t bit = 0; bit < 5; ++bit) {
                const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
                if (flags & (1u << bit)) packed.push_back(fields[bit]);
            }
        }
    }
    // The header's own length: 4 for this field, 1 for the packing type and 2 each for row count
    // and packed size. The packed data must fit that 16-bit size.
    put32(out, 9);
    out.push_back(0);
    put16(out, static_cast<uint32_t>(rows.size()));
    put16(out, static_cast<uint32_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

void put_envelope_points(std::vector<uint8_t>& out, bool on) {
    const uint16_t points[4][2] = {{0, 64}, {10, 40}, {30, 50}, {60, 0}};
    for (uint32_t i = 0; i < 12; ++i) {
        // The test on `i` also keeps the index inside the four points; the other eight slots are
        // written as zeros because the table has a fixed size.
        put16(out, on && i < 4 ? points[i][0] : 0);
        put16(out, on && i < 4 ? points[i][1] : 0);
    }
}

void put_instrument(std::vector<uint8_t>& out, const XmInstrument& ins) {
    const size_t start = out.size();
    // Without samples the header ends after the sample count: 4 + 22 + 1 + 2 = 29 bytes. With
    // samples the fields below come to 241 bytes, and zeros fill the rest up to 263, where the
    // first sample header must begin.
    put32(out, ins.samples.empty() ? 29 : 263);
    put_text(out, "seed instrument", 22);
    out.push_back(0);
    put16(out, static_cast<uint32_t>(ins.samples.size()));
    if (ins.samples.empty()) return;
    // Size of one sample header: three 32-bit numbers, six single bytes and a name of 22.
    put32(out, 40);
    for (uint32_t n = 0; n < 96; ++n) out.push_back(static_cast<uint8_t>(n % ins.samples.size()));
    put_envelope_points(out, ins.volumeEnvelope);
    put_envelope_points(out, ins.panningEnvelope);
    out.push_back(ins.volumeEnvelope ? 4 : 0);
    out.push_back(ins.panningEnvelope ? 4 : 0);
    out.insert(out.end(), {1, 1, 2, 2, 0, 3});      // sustain, loop start, loop end (both)
    out.push_back(ins.volumeEnvelope ? 0x07 : 0);   // on, sustain, loop
    out.push_back(ins.panningEnvelope ? 0x05 : 0);  // on, loop
    out.insert(out.end(), {1, 4, 8, 20});           // auto-vibrato
    put16(out, ins.fadeout);
    while (out.size() < start + 263) out.push_back(0);
    for (const XmSample& s : ins.samples) {
        const uint32_t unit = s.sixteen ? 2 : 1;
        put32(out, static_cast<uint32_t>(s.values.size()) * unit);
        put32(out, s.loopStart * unit);
        put32(out, s.loopLength * unit);
        out.push_back(s.volume);
        out.push_back(static_cast<uint8_t>(s.finetune));
        out.push_back(static_cast<uint8_t>(s.loop | (s.sixteen ? 0x10 : 0)));
        out.push_back(s.panning);
        out.push_back(static_cast<uint8_t>(s.relativeNote));
        out.push_back(0);
        put_text(out, "seed sample", 22);
    }
    // A second loop, because the data of all samples follows the headers of all samples.
    for (const XmSample& s : ins.samples) {
        int16_t previous = 0;
        for (const int16_t v : s.values) {
            // Samples are stored as differences, which a reader sums with wrap-around, so for
            // 8-bit data the low byte is enough. From 94 to -125 the difference is -219, stored as
            // 37, and 94 + 37 wraps to -125 again.
            const auto delta = static_cast<uint16_t>(v - previous);
            previous = v;
            if (s.sixteen) {
                put16(out, delta);
            } else {
                out.push_back(static_cast<uint8_t>(delta));
            }
        }
    }
}

std::vector<uint8_t> write_xm(const XmSong& song) {
    std::vector<uint8_t> out;
    put_text(out, "Extended Module: ", 17);
    put_text(out, "seed", 20);
    out.push_back(0x1A);
    put_text(out, "kvt seeds", 20);
    put16(out, 0x0104);
    // Counted from this field on: 4 bytes, eight 16-bit numbers and the order table of 256 bytes,
    // which is written in full however few orders there are.
    put32(out, 276);
    put16(out, static_cast<uint32_t>(song.orders.size()));
    put16(out, song.restart);
    put16(out, song.channels);
    put16(out, static_cast<uint32_t>(song.patterns.size()));
    put16(out, static_cast<uint32_t>(song.instruments.size()));
    put16(out, song.flags);
    put16(out, song.speed);
    put16(out, song.bpm);
    for (uint32_t i = 0; i < 256; ++i) out.push_back(i < song.orders.size() ? song.orders[i] : 0);
    for (const auto& p : song.patterns) put_pattern(out, p);
    for (const auto& ins : song.instruments) put_instrument(out, ins);
    return out;
}

std::vector<std::vector<XmCell>> xm_rows(uint32_t rows, uint16_t channels) {
    return std::vector<std::vector<XmCell>>(rows, std::vector<XmCell>(channels));
}

XmSample xm_wave(uint32_t length, bool sixteen, uint8_t loop) {
    XmSample s;
    s.sixteen = sixteen;
    s.loop = loop;
    for (uint32_t i = 0; i < length; ++i) {
        // 37 is odd, so the wave takes all 256 values before it repeats. Scaled by 200 it spans
        // -25600 to 25400, within 16 bits.
        const int v = static_cast<int>((i * 37) % 256) - 128;
        s.values.push_back(static_cast<int16_t>(sixteen ? v * 200 : v));
    }
    // The loop covers the middle half, so it ends inside the sample: 200 points loop from 50 up to
    // 150.
    s.loopStart = length / 4;
    s.loopLength = loop ? length / 2 : 0;
    return s;
}

// Every effect (with E sub-commands) and every volume-column command, one instrument.
XmSong xm_effects() {
    XmSong song;
    song.orders = {0, 1};
    song.restart = 1;
    XmInstrument ins;
    ins.samples = {xm_wave(200, false, 1), xm_wave(100, true, 2)};
    ins.volumeEnvelope = true;
    ins.fadeout = 0x200;
    // The second instrument has no samples and so takes the short header.
    song.instruments = {ins, XmInstrument{}};
    auto fx = xm_rows(64, song.channels);
    // Rows 0 to 35 carry the effect of their own number; rows 36 to 51 carry effect 0x0E with
    // sub-commands 0 to 15 and value 2, so row 46 has 0xA2.
    for (uint8_t n = 0; n < 36 + 16 && n < 64; ++n) {
        fx[n][0] = {static_cast<uint8_t>(25 + n % 60), 1, 0, 0, 0};
        if (n < 36) {
            fx[n][1].effect = n;
            fx[n][1].param = static_cast<uint8_t>(n == 0x0B ? 1 : n == 0x0D ? 0 : 0x10 + 3 * n);
        } else {
            fx[n][1].effect = 0x0E;
            fx[n][1].param = static_cast<uint8_t>(((n - 36) << 4) | 2);
        }
    }
    fx[62][0].note = 97;
    auto vol = xm_rows(32, song.channels);
    for (uint32_t r = 0; r < 32; ++r) {
        // Instruments go 1, 2, 3 in turn: one with samples, one without, and one that the file
        // does not have.
        vol[r][0] = {static_cast<uint8_t>(37 + r), static_cast<uint8_t>(1 + r % 3), 0, 0, 0};
        vol[r][2].volume = static_cast<uint8_t>(0x10 + r * 7);
        // All five fields are set, which sends these cells through the unpacked form in
        // put_pattern.
        vol[r][3] = {static_cast<uint8_t>(49), 1, static_cast<uint8_t>(0x60 + r * 3), 0x0C, 0x20};
    }
    song.patterns = {fx, vol};
    return song;
}

// Amiga frequencies, an empty pattern, an order naming a pattern that is not stored, a
// sample with finetune and relative note, odd channel count.
XmSong xm_amiga() {
    XmSong song;
    song.channels = 3;
    song.flags = 0;
    song.speed = 3;
    song.bpm = 90;
    song.orders = {0, 1, 2};
    XmInstrument ins;
    XmSample s = xm_wave(300, false, 0);
    s.finetune = -40;
    s.relativeNote = 12;
    s.panning = 20;
    ins.samples = {s};
    ins.panningEnvelope = true;
    song.instruments = {ins};
    auto p = xm_rows(16, song.channels);
    p[0][0] = {49, 1, 0x40, 0x03, 0x08};
    p[4][1] = {61, 1, 0, 0x04, 0x46};
    p[8][2] = {13, 1, 0, 0x0F, 0x80};
    // Note 97 is the key-off. The zero parameter is not stored, so the cell packs to 0x89, 97,
    // 0x14.
    p[12][0] = {97, 0, 0, 0x14, 0x00};
    // The second pattern is one row of empty cells, each still stored as a byte; order 2 has no
    // pattern behind it.
    song.patterns = {p, xm_rows(1, song.channels)};
    return song;
}

// A 16-bit sample and 32 channels.
XmSong xm_wide() {
    XmSong song;
    song.channels = 32;
    song.orders = {0};
    XmInstrument ins;
    ins.samples = {xm_wave(64, true, 1)};
    song.instruments = {ins};
    auto p = xm_rows(8, song.channels);
    for (uint8_t c = 0; c < 32; ++c) p[c % 8][c] = {static_cast<uint8_t>(1 + 3 * c), 1, 0, 0, 0};
    song.patterns = {p};
    return song;
}

}  // namespace

// Names must differ, since make_seeds uses them as file names and a repeated one would overwrite
// the earlier seed. It also stops at the first image that the validator refuses, so a change to
// any song above must keep its image valid.
std::vector<NamedImage> seed_images() {
    return {{"tiny.kvt", write_image(tiny_song())},
            {"effects.kvt", write_image(effects_song())},
            {"envelopes.kvt", write_image(envelopes_song())},
            {"samples.kvt", write_image(samples_song())},
            {"wide.kvt", write_image(wide_song())}};
}

// Unlike the images, these are written out by make_seeds without a check.
std::vector<NamedImage> seed_xm_files() {
    return {{"effects.xm", write_xm(xm_effects())},
            {"amiga.xm", write_xm(xm_amiga())},
            {"wide.xm", write_xm(xm_wide())}};
}

}  // namespace kvt::fuzz
