// facts_block.cpp - packing, checking and reading the song's names after the sample data.
#include "songimage/facts_block.h"

#include "player/module_image.h"

namespace kvt {
namespace {

// Serializes song, tracker, instrument and sample names into a tagged block that sits directly
// behind the sample data, and parses it back. pack_facts builds the bytes; has_facts locates the
// block by its magic, and the other readers go on only when it answers true. Validation and
// reading share walk, which pulls length-prefixed strings through a BodyReader: find_facts_fault
// gives it the song's sample counts and reports the outcome, while read_facts passes no counts and
// keeps the names.
constexpr uint8_t kMagic[4] = {'K', 'V', 'T', 'F'};
constexpr uint32_t kPreamble = 8;  // magic and length
constexpr size_t kMaxName = 255;

// One length byte comes first, so a longer name is cut: 300 characters are stored as 255. Bytes
// outside 32..126 become spaces, one for one, because BodyReader::name reports such bytes as a
// fault.
void put_name(std::vector<uint8_t>& out, const std::string& name) {
    const size_t n = name.size() < kMaxName ? name.size() : kMaxName;
    out.push_back(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<uint8_t>(name[i]);
        out.push_back(c >= 32 && c < 127 ? c : ' ');
    }
}

// Walks the block's body; every read is checked against its end.
class BodyReader {
  public:
    explicit BodyReader(std::span<const uint8_t> body) : body_(body) {}

    // Holds the first problem met; later ones do not overwrite it, so the message names the place
    // where reading went wrong.
    std::optional<std::string> fault;

    uint8_t byte(const char* what) {
        if (at_ >= body_.size()) {
            if (!fault) fault = std::string("ends before ") + what;
            return 0;
        }
        return body_[at_++];
    }
    std::string name(const std::string& what) {
        const uint8_t n = byte(what.c_str());
        std::string s;
        if (fault) return s;
        // at_ never passes the end, so this subtraction cannot wrap.
        if (body_.size() - at_ < n) {
            fault = what + " runs past the block's end";
            return s;
        }
        for (uint8_t i = 0; i < n; ++i) {
            const uint8_t c = body_[at_++];
            if (c < 32 || c >= 127) {
                // Reading goes on after a bad character, which leaves at_ behind the whole name.
                if (!fault) fault = what + " holds an unprintable character";
            }
            s.push_back(static_cast<char>(c));
        }
        return s;
    }
    bool finished() const { return at_ == body_.size(); }

  private:
    std::span<const uint8_t> body_;
    size_t at_ = 0;
};

// Reads the body into `facts`, checking the counts against `sample_counts` when given.
std::optional<std::string> walk(std::span<const uint8_t> body,
                                const std::vector<uint32_t>* sample_counts, SongFacts& facts) {
    BodyReader r(body);
    facts.title = r.name("the title");
    facts.tracker = r.name("the tracker");
    const uint8_t instruments = r.byte("the instrument count");
    // A block may name fewer instruments than the song has, but not more; this also keeps the
    // index into sample_counts in range below.
    if (!r.fault && sample_counts && instruments > sample_counts->size()) {
        return "names " + std::to_string(instruments) + " instruments, the song has " +
               std::to_string(sample_counts->size());
    }
    for (uint32_t i = 0; i < instruments && !r.fault; ++i) {
        const std::string where = "instrument " + std::to_string(i + 1);
        facts.instrumentNames.push_back(r.name(where + "'s name"));
        const uint8_t samples = r.byte((where + "'s sample count").c_str());
        if (!r.fault && sample_counts && samples > (*sample_counts)[i]) {
            return "names " + std::to_string(samples) + " samples of " + where + ", which has " +
                   std::to_string((*sample_counts)[i]);
        }
        // Added even when the count could not be read, so that sampleNames keeps an entry beside
        // the instrument name just pushed.
        facts.sampleNames.emplace_back();
        for (uint32_t s = 0; s < samples && !r.fault; ++s) {
            facts.sampleNames.back().push_back(
                r.name(where + " sample " + std::to_string(s) + "'s name"));
        }
    }
    if (r.fault) return *r.fault;
    if (!r.finished()) return std::string("holds bytes after the last name");
    return std::nullopt;
}

// The stored length counts the body alone, without the 8 bytes of magic and length.
std::span<const uint8_t> body_of(std::span<const uint8_t> image) {
    const uint64_t at = facts_offset(image);
    return image.subspan(at + kPreamble, read_le32(image.data() + at + 4));
}

}  // namespace

std::vector<uint8_t> pack_facts(const SongFacts& facts) {
    if (facts.empty()) return {};
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    // Leaves four zero bytes for the length, which is known only once the names are written. Title
    // "Hi" with no other names gives a body of 2 + 1 + 1 + 1 + 1 - 1 = 5 bytes, 13 in all.
    out.resize(kPreamble, 0);
    put_name(out, facts.title);
    put_name(out, facts.tracker);
    const size_t instruments = facts.instrumentNames.size() < header::kMaxInstruments
                                   ? facts.instrumentNames.size()
                                   : header::kMaxInstruments;
    out.push_back(static_cast<uint8_t>(instruments));
    for (size_t i = 0; i < instruments; ++i) {
        put_name(out, facts.instrumentNames[i]);
        const std::vector<std::string> none;
        // An instrument without an entry in sampleNames is written with a sample count of 0.
        const auto& samples = i < facts.sampleNames.size() ? facts.sampleNames[i] : none;
        out.push_back(static_cast<uint8_t>(samples.size()));
        for (const std::string& s : samples) put_name(out, s);
    }
    write_le32(&out[4], static_cast<uint32_t>(out.size() - kPreamble));
    return out;
}

// A 16-bit sample takes two bytes: data at 2000 with 100 8-bit and 50 16-bit samples ends at 2200.
// The sum is 64 bits wide so that large header values cannot wrap.
uint64_t facts_offset(std::span<const uint8_t> image) {
    const ModuleHeader h{image.data()};
    return uint64_t{h.sampleDataOffset()} + h.sample8Count() + 2 * uint64_t{h.sample16Count()};
}

bool has_facts(std::span<const uint8_t> image) {
    if (image.size() < header::kSize) return false;
    const uint64_t at = facts_offset(image);
    // The first test must come before the subtraction, which would wrap for an offset beyond the
    // image.
    if (at > image.size() || image.size() - at < kPreamble) return false;
    for (int i = 0; i < 4; ++i) {
        if (image[at + i] != kMagic[i]) return false;
    }
    return true;
}

std::optional<std::string> find_facts_fault(std::span<const uint8_t> image,
                                            const std::vector<uint32_t>& sample_counts) {
    // The block is optional, so its absence is no fault.
    if (!has_facts(image)) return std::nullopt;
    const uint64_t at = facts_offset(image);
    const uint64_t length = read_le32(image.data() + at + 4);
    // Checked before body_of, since subspan does not check its range itself.
    if (length > image.size() - at - kPreamble) {
        return "the names block of " + std::to_string(length) + " bytes runs past the image's end";
    }
    SongFacts facts;
    if (auto fault = walk(body_of(image), &sample_counts, facts)) {
        return "the names block " + *fault;
    }
    return std::nullopt;
}

SongFacts read_facts(std::span<const uint8_t> image) {
    SongFacts facts;
    // The result of walk is dropped, so names read before a fault are still returned.
    if (has_facts(image)) walk(body_of(image), nullptr, facts);
    return facts;
}

}  // namespace kvt
