// mod_reader.cpp - the MOD layout: title, sample headers, orders, signature, patterns, data.
//
// All numbers are big-endian. The file holds 31 sample headers and a four-letter signature
// at 1080 that gives the channel count, or, in the oldest Soundtracker files, 15 headers and
// no signature. The pattern count is 1 + the highest number in all 128 order entries, the
// unused ones included, since that is how many patterns the trackers wrote.
#include "mod/mod_reader.h"

#include <algorithm>
#include <optional>

#include "mod/mod_cells.h"
#include "xm/sample_layout.h"

namespace kvt::mod {
namespace {

// Recognises a MOD file and turns it into an xm::Module. The recognition step yields a Layout,
// from which every later offset is worked out, so detection and reading share one decision and
// looks_like_mod accepts whatever read_mod can begin on. Reading then runs in file order: song
// header and orders, sample headers, pattern cells, sample data. The sample headers have to be
// read before the patterns, because the cell pass compares finetune commands with them, and each
// header sizes the value buffer that the last pass fills.
constexpr uint32_t kRows = 64;
constexpr uint32_t kCellBytes = 4;
constexpr uint32_t kTitleBytes = 20;
constexpr uint32_t kSampleHeaderBytes = 30;
constexpr uint32_t kSampleNameBytes = 22;
constexpr uint32_t kOrderEntries = 128;
constexpr uint32_t kSignatureAt = 1080;
constexpr uint8_t kLeft = 64, kRight = 192;  // some of each side stays in the other ear

// Every offset follows from the number of samples. With 31 samples the length byte is at 950, the
// orders at 952 and the patterns at 1084; with 15 they are at 470, 472 and 600. The defaults serve
// a 15-sample file too, which keeps the 4 channels.
struct Layout {
    uint32_t samples = 31;
    uint32_t channels = 4;
    bool flt8 = false;  // each pattern stored as two 4-channel halves
    std::string tracker;

    uint32_t lengthAt() const { return kTitleBytes + samples * kSampleHeaderBytes; }
    uint32_t ordersAt() const { return lengthAt() + 2; }
    // The 4 bytes added for 31 samples are the signature, which lies between the orders and the
    // patterns.
    uint32_t patternsAt() const { return ordersAt() + kOrderEntries + (samples == 31 ? 4 : 0); }
};

bool digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

std::optional<Layout> signature_layout(std::span<const uint8_t> f) {
    // This also guarantees that a file with a signature reaches the start of its patterns at 1084,
    // so the header reads in read_mod need no check of their own.
    if (f.size() < kSignatureAt + 4) return std::nullopt;
    const std::string id(f.begin() + kSignatureAt, f.begin() + kSignatureAt + 4);
    struct Known {
        const char* id;
        uint32_t channels;
        const char* tracker;
    };
    static const Known kKnown[] = {{"M.K.", 4, "ProTracker"},  {"M!K!", 4, "ProTracker"},
                                   {"FLT4", 4, "Startrekker"}, {"FLT8", 8, "Startrekker"},
                                   {"CD81", 8, "Octalyser"},   {"OKTA", 8, "Oktalyzer"},
                                   {"OCTA", 8, "OctaMED"}};
    Layout layout;
    for (const Known& k : kKnown) {
        if (id == k.id) {
            layout.channels = k.channels;
            layout.flt8 = id == "FLT8";
            layout.tracker = std::string(k.tracker) + " (" + id + ")";
            return layout;
        }
    }
    const auto c = [&](size_t i) { return static_cast<uint8_t>(id[i]); };
    // One digit covers 2 to 9 channels and two digits 10 to 32. "6CHN" gives 6 and "12CH" gives
    // 12, while "08CH" and "33CH" give no layout.
    if (c(0) >= '2' && c(0) <= '9' && id.substr(1) == "CHN") {
        layout.channels = c(0) - '0';
    } else if (digit(c(0)) && digit(c(1)) && id.substr(2) == "CH") {
        layout.channels = (c(0) - '0') * 10u + (c(1) - '0');
        if (layout.channels < 10 || layout.channels > 32) return std::nullopt;
    } else {
        return std::nullopt;
    }
    layout.tracker = "FastTracker or compatible (" + id + ")";
    return layout;
}

// Names hold text, padded with zeros; some trackers wrote characters above 127 too.
bool text_or_zero(std::span<const uint8_t> text) {
    return std::all_of(text.begin(), text.end(), [](uint8_t c) { return c == 0 || c >= 32; });
}

// A 15-sample file has nothing to recognise it by but a header that makes sense.
bool plausible_soundtracker(std::span<const uint8_t> f) {
    // Each test must hold, since ordinary data could pass any one of them. All 128 order entries
    // are checked, not just those within the song length, because the pattern count is later taken
    // from all of them.
    Layout layout;
    layout.samples = 15;
    if (f.size() < layout.patternsAt()) return false;
    const uint8_t length = f[layout.lengthAt()];
    if (length < 1 || length > kOrderEntries) return false;
    for (uint32_t i = 0; i < kOrderEntries; ++i) {
        if (f[layout.ordersAt() + i] >= 64) return false;
    }
    if (!text_or_zero(f.subspan(0, kTitleBytes))) return false;
    for (uint32_t s = 0; s < layout.samples; ++s) {
        const auto h = f.subspan(kTitleBytes + s * kSampleHeaderBytes, kSampleHeaderBytes);
        if (h[25] > 64 || !text_or_zero(h.subspan(0, kSampleNameBytes))) return false;
    }
    return true;
}

std::optional<Layout> layout_of(std::span<const uint8_t> f) {
    // The signature goes first because it is the stronger evidence; the 15-sample guess is made
    // only when no signature matches.
    if (auto layout = signature_layout(f)) return layout;
    if (!plausible_soundtracker(f)) return std::nullopt;
    Layout layout;
    layout.samples = 15;
    layout.tracker = "Soundtracker (15 samples)";
    return layout;
}

uint32_t be16(std::span<const uint8_t> f, uint64_t at) {
    return (uint32_t{f[at]} << 8) | f[at + 1];
}

// Zeros and unprintable bytes become spaces, so zero padding turns into trailing spaces and is
// then stripped. A zero between two letters stays as a space.
std::string text(std::span<const uint8_t> bytes) {
    std::string s;
    for (uint8_t c : bytes) s.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : ' ');
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Sample header and loop. Loop values count words; some old files give the start in bytes,
// which shows as a loop past the end whose start halved fits.
xm::Sample sample_header(std::span<const uint8_t> h) {
    xm::Sample s;
    s.name = text(h.subspan(0, kSampleNameBytes));
    const uint32_t length = 2 * be16(h, 22);
    // The low four bits are a signed number from -8 to 7, scaled by 16 to fit int8_t: 7 gives 112,
    // 8 gives -128 and 15 gives -16.
    const int finetune = h[24] & 0x0F;
    s.finetune = static_cast<int8_t>(16 * (finetune > 7 ? finetune - 16 : finetune));
    s.volume = std::min<uint8_t>(h[25], 64);
    s.panning = 128;
    uint32_t loop_start = 2 * be16(h, 26);
    uint32_t loop_length = 2 * be16(h, 28);
    // For example, with a length of 1000 and a loop length of 200, a start stored as 600 doubles
    // to 1200 and runs past the end; halved back to 600 it ends at 800 and is taken. A loop length
    // of one word (2 bytes) means no loop.
    if (loop_length > 2 && loop_start + loop_length > length &&
        loop_start / 2 + loop_length <= length) {
        loop_start /= 2;
    }
    if (loop_length > 2 && loop_start < length) {
        s.loopBits = xm::kLoopForward;
        s.loopStart = loop_start;
        // Cutting the loop here keeps its end within the sample length given by the header.
        s.loopLength = std::min(loop_length, length - loop_start);
    }
    s.values.resize(length);  // filled from the data once the patterns are passed
    return s;
}

// E5x sets the finetune of the note it stands with; the image has no such command. It only
// changes the pitch where its value differs from the finetune of the channel's sample.
void drop_silent_finetune(xm::Cell& cell, int8_t sample_finetune) {
    if (cell.effect != 0xE || (cell.param >> 4) != 5) return;
    const int x = cell.param & 0x0F;
    // Decoded and scaled as in sample_header, so the two can be compared directly: E5F matches a
    // sample whose finetune is -16. A command with any other value stays in the cell.
    if (16 * (x > 7 ? x - 16 : x) == sample_finetune) {
        cell.effect = 0;
        cell.param = 0;
    }
}

}  // namespace

// Looks at the header alone, so a file cut off inside its patterns still gives true here and makes
// read_mod throw.
bool looks_like_mod(std::span<const uint8_t> file) {
    return layout_of(file).has_value();
}

xm::Module read_mod(std::span<const uint8_t> f, xm::Warnings& warnings) {
    const std::optional<Layout> found = layout_of(f);
    if (!found) throw xm::Error("not a MOD file (no known signature at offset 1080)");
    const Layout& layout = *found;
    xm::Module m;
    m.name = text(f.subspan(0, kTitleBytes));
    m.tracker = layout.tracker;
    m.flags = 0;  // Amiga periods
    m.channels = static_cast<uint16_t>(layout.channels);
    m.storedInstruments = static_cast<uint16_t>(layout.samples);
    m.samplePanning = false;
    for (uint32_t c = 0; c < m.channelPanning.size(); ++c)
        m.channelPanning[c] = (c % 4 == 0 || c % 4 == 3) ? kLeft : kRight;

    uint32_t length = f[layout.lengthAt()];
    if (length == 0) throw xm::Error("the MOD song length is 0 (1..128 orders)");
    if (length > kOrderEntries) {
        warnings.emplace_back("song length " + std::to_string(length) + " cut to 128 orders");
        length = kOrderEntries;
    }
    uint32_t patterns = 0;
    for (uint32_t i = 0; i < kOrderEntries; ++i) {
        const uint8_t stored = f[layout.ordersAt() + i];
        // An FLT8 file numbers its 4-channel halves, so an entry of 6 is the 8-channel pattern 3.
        const uint8_t p = layout.flt8 ? stored / 2 : stored;
        // Entries past the song length raise the count but are not added to the orders. Missing
        // one would put the start of the sample data too early.
        patterns = std::max<uint32_t>(patterns, p + 1u);
        if (i < length) m.orders.push_back(p);
    }
    m.songLength = static_cast<uint16_t>(length);
    const uint8_t restart = f[layout.lengthAt() + 1];
    m.restartPosition = restart < length ? restart : 0;

    const uint64_t pattern_bytes = uint64_t{kRows} * layout.channels * kCellBytes;
    const uint64_t data_at = layout.patternsAt() + patterns * pattern_bytes;
    if (f.size() < data_at) {
        // The number counts from 0. The subtraction cannot wrap, as layout_of accepts only files
        // that reach patternsAt.
        const uint64_t whole = (f.size() - layout.patternsAt()) / pattern_bytes;
        throw xm::Error("truncated: the file ends inside pattern " + std::to_string(whole) +
                        " of " + std::to_string(patterns) + " (the patterns need " +
                        xm::grouped(data_at) + " bytes, the file has " + xm::grouped(f.size()) +
                        ")");
    }

    m.instruments.resize(layout.samples);
    for (uint32_t s = 0; s < layout.samples; ++s) {
        xm::Instrument& ins = m.instruments[s];
        ins.samples.push_back(
            sample_header(f.subspan(kTitleBytes + s * kSampleHeaderBytes, kSampleHeaderBytes)));
        ins.name = ins.samples[0].name;
        ins.storedSamples = 1;
    }

    xm::Tally losses, unplayed;
    m.patterns.resize(patterns);
    for (uint32_t p = 0; p < patterns; ++p) {
        // Losses in patterns that no order plays are tallied apart, so that they do not mix with
        // those that can be heard.
        const bool played = std::find(m.orders.begin(), m.orders.end(), p) != m.orders.end();
        xm::Pattern& pattern = m.patterns[p];
        pattern.storedRows = kRows;
        pattern.channels = layout.channels;
        pattern.cells.resize(kRows * layout.channels);
        // Starts afresh in each pattern, so a finetune command ahead of the channel's first sample
        // number there is left alone.
        std::vector<uint8_t> channel_sample(layout.channels, 0);
        for (uint32_t r = 0; r < kRows; ++r) {
            for (uint32_t c = 0; c < layout.channels; ++c) {
                uint64_t at = layout.patternsAt() + p * pattern_bytes;
                if (layout.flt8) {
                    // Channels 0 to 3 fill the first 1024 bytes of a pattern and 4 to 7 the
                    // second. Row 2 of channel 5 is at 1024 + (2 * 4 + 1) * 4 = 1060.
                    at += (c / 4) * (pattern_bytes / 2) + (r * 4 + c % 4) * kCellBytes;
                } else {
                    at += (r * layout.channels + c) * kCellBytes;
                }
                xm::Cell cell = mod_cell(&f[at], played ? losses : unplayed);
                if (cell.instrument) channel_sample[c] = cell.instrument;
                const uint8_t s = channel_sample[c];
                if (s >= 1 && s <= layout.samples) {
                    drop_silent_finetune(cell, m.instruments[s - 1].samples[0].finetune);
                }
                pattern.at(r, c) = cell;
            }
        }
    }
    losses.report(warnings);
    unplayed.report(warnings, false);

    uint64_t at = data_at;
    for (uint32_t s = 0; s < layout.samples; ++s) {
        xm::SampleValues& values = m.instruments[s].samples[0].values;
        const uint64_t wanted = values.size();
        // Once the position is past the end nothing is held; the test keeps the unsigned
        // subtraction from wrapping.
        const uint64_t held = std::min<uint64_t>(wanted, at < f.size() ? f.size() - at : 0);
        for (uint64_t i = 0; i < held; ++i) values[i] = static_cast<int8_t>(f[at + i]);
        if (held < wanted) {
            warnings.emplace_back("samples cut short by the end of the file",
                                  "sample " + std::to_string(s + 1) + " (" + xm::grouped(held) +
                                      " of " + xm::grouped(wanted) + " bytes)");
            values.resize(held);
        }
        // Moves on by the full length even after a cut, so every later sample that has a length
        // comes out empty with its own warning.
        at += wanted;
    }
    return m;
}

}  // namespace kvt::mod
