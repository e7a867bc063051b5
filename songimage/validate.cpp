// validate.cpp - the rules an image must keep before the player may follow it.
#include "songimage/validate.h"

#include <string>
#include <vector>

#include "player/module_image.h"
#include "songimage/facts_block.h"

namespace kvt {
namespace {

// Thrown from deep inside the walk; caught once at the top and turned into the result.
struct Fault {
    // Reaches the caller of find_image_fault word for word, so it has to name the place and the
    // offending value itself.
    std::string reason;
};

// Since it does not return, the code after a failed test may rely on the rule having been kept,
// without an else.
[[noreturn]] void fail(std::string reason) {
    throw Fault{std::move(reason)};
}

// For unsigned values only: a negative number would be widened to a huge one, which is why
// check_header prints the signed pitch limits with std::to_string.
std::string num(uint64_t v) {
    return std::to_string(v);
}

// Walks one image once. The early steps store counts and extents in members that the later steps
// read, and two of the lists only grow, so each image needs a Checker of its own.
class Checker {
  public:
    Checker(std::span<const uint8_t> image, uint32_t card_memory)
        : image_(image), card_memory_(card_memory), h_{image.data()} {}

    // The order matters. check_header must come first, as the other steps read header fields;
    // check_sample_block sets the limits that check_sample compares with; the patterns and
    // instruments fill read_in_play_ for the overlap check, and the instruments fill
    // sample_counts_ for the facts check.
    void run() {
        check_header();
        check_sample_block();
        // Goes by the offset table and not by the order list, so a pattern that no order names
        // must be sound as well.
        for (uint32_t p = 0; p < header::kMaxPatterns; ++p) {
            if (h_.patternOffset(p) != 0) check_pattern(p);
        }
        for (uint32_t pos = 0; pos < order_count_; ++pos) {
            const uint8_t p = h_.order(pos);
            if (h_.patternOffset(p) == 0) {
                fail("order " + num(pos) + " names pattern " + num(p) + ", which does not exist");
            }
        }
        for (uint32_t i = 0; i < h_.instrumentCount(); ++i) check_instrument(i);
        check_decoding_leaves_the_song_alone();
        if (auto fault = find_facts_fault(image_, sample_counts_)) fail(*fault);
    }

  private:
    // True when [offset, offset + length) lies inside the image.
    bool inside(uint64_t offset, uint64_t length) const {
        // The length is compared with what is left after the offset instead of adding the two, so
        // a huge value cannot wrap around. The first test keeps the subtraction from going below
        // zero. In 100 bytes, offset 90 with length 10 passes and with length 11 fails; offset 100
        // with length 0 passes.
        return offset <= image_.size() && length <= image_.size() - offset;
    }

    void check_header() {
        // Must stay ahead of every use of h_, whose fields lie in these first bytes.
        if (image_.size() < header::kSize) {
            fail("image of " + num(image_.size()) + " bytes is shorter than its " +
                 num(header::kSize) + "-byte header");
        }
        if (!h_.magicMatches()) fail("no KVT image (the magic is not \"KVT\" and a zero byte)");
        order_count_ = h_.orderCount();
        if (order_count_ < 1 || order_count_ > header::kMaxOrders) {
            fail("order count " + num(order_count_) + " is not within 1..256");
        }
        // The restart position is an index into the order list, so with 4 orders the highest
        // allowed is 3.
        if (h_.restartPosition() >= order_count_) {
            fail("restart position " + num(h_.restartPosition()) +
                 " is not below the order count " + num(order_count_));
        }
        channels_ = h_.channelCount();
        if (channels_ < 1 || channels_ > header::kMaxChannels) {
            fail("channel count " + num(channels_) + " is not within 1..32");
        }
        if (h_.instrumentCount() > header::kMaxInstruments) {
            fail("instrument count " + num(h_.instrumentCount()) + " is above 128");
        }
        if (h_.initialSpeed() < 1) fail("initial speed is 0 (at least 1 tick per row)");
        if (h_.initialTempo() < 1) fail("initial tempo is 0 (at least 1)");
        // The mask covers bits 3 to 7: flags of 0x07 pass, 0x08 fails.
        if (h_.flags() & 0xF8) fail("flags 0x" + hex(h_.flags()) + " set bits other than 0..2");
        if (h_.minPeriod() > h_.maxPeriod()) {
            fail("lowest pitch value " + std::to_string(h_.minPeriod()) + " is above the highest " +
                 std::to_string(h_.maxPeriod()));
        }
    }

    static std::string hex(uint32_t v) {
        static const char digits[] = "0123456789ABCDEF";
        std::string s;
        // Digits are put in front, lowest first. The loop runs at least once so that 0 gives a
        // digit, and a single digit is padded: 0 becomes "00", 0x1C becomes "1C".
        do {
            s.insert(s.begin(), digits[v & 15]);
            v >>= 4;
        } while (v != 0);
        if (s.size() < 2) s.insert(s.begin(), '0');
        return s;
    }

    void check_sample_block() {
        block_offset_ = h_.sampleDataOffset();
        count8_ = h_.sample8Count();
        const uint64_t count16 = h_.sample16Count();
        // Computed in 64 bits, so two large 32-bit counts cannot wrap to a small length that would
        // pass the tests below. With 10 bytes and 3 words the length is 16.
        block_length_ = count8_ + 2 * count16;
        if (!inside(block_offset_, block_length_)) {
            fail("sample data (" + num(block_length_) + " bytes at offset " + num(block_offset_) +
                 ") runs past the end of the image (" + num(image_.size()) + " bytes)");
        }
        if (block_length_ % 16 != 0) {
            fail("sample data of " + num(block_length_) +
                 " bytes is not a whole number of 16-byte units");
        }
        if (block_length_ > card_memory_) {
            fail("sample data of " + num(block_length_) + " bytes does not fit the card's " +
                 num(card_memory_) + " bytes");
        }
    }

    void check_pattern(uint32_t p) {
        const std::string where = "pattern " + num(p);
        uint64_t at = h_.patternOffset(p);
        // The four bytes of the row count must be inside before they are read.
        if (!inside(at, 4)) fail(where + ": offset " + num(at) + " is outside the image");
        const uint32_t rows = read_le32(image_.data() + at);
        if (rows < 1 || rows > 256)
            fail(where + ": row count " + num(rows) + " is not within 1..256");
        at += 4;
        // The events are walked through a pointer, an event's length taken from its flag's
        // three high bits by a table: the walk reads every byte of every pattern.
        static constexpr uint8_t kLength[8] = {0, 2, 1, 3, 2, 4, 3, 5};
        // The table is indexed by flag >> 5 and holds the sum of the field sizes: note and
        // instrument 2, volume 1, effect and param 2. A flag of 0xA0 gives index 5 and length 4.
        // Were the flag bits moved, the table would no longer fit them, and this line stops the
        // build.
        static_assert(kEventNoteInstrument == 0x20 && kEventVolume == 0x40 && kEventEffect == 0x80);
        const uint8_t* const image_end = image_.data() + image_.size();
        const uint8_t* q = image_.data() + at;
        const uint32_t channels = channels_;
        for (uint32_t r = 0; r < rows; ++r) {
            // Named only when a rule breaks: the check runs for every row of every song. The
            // row goes in by value, so that the walk keeps its counters in registers.
            const auto row_where = [&where, r] { return where + ", row " + num(r); };
            // Starts below channel 0 so that channel 0 passes as a row's first event. As the
            // channels must strictly ascend, a row has at most one event per channel.
            int32_t last_channel = -1;
            for (;;) {
                // Tested before each flag byte, because only a zero byte ends a row and the data
                // may stop without one.
                if (q >= image_end) fail(row_where() + ": the pattern data runs past the image");
                const uint8_t flag = *q++;
                if (flag == 0) break;
                const uint32_t ch = flag & kEventChannelMask;
                if (ch >= channels) {
                    fail(row_where() + ": event for channel " + num(ch) + " but the song has " +
                         num(channels) + " channels");
                }
                if (static_cast<int32_t>(ch) <= last_channel) {
                    fail(row_where() + ": event for channel " + num(ch) + " after channel " +
                         num(static_cast<uint32_t>(last_channel)) +
                         " (channels must ascend within a row)");
                }
                last_channel = static_cast<int32_t>(ch);
                const uint32_t length = kLength[flag >> 5];
                // Compares with the bytes left rather than moving q past the end first. It has to
                // precede the note test below, which reads *q.
                if (static_cast<size_t>(image_end - q) < length)
                    fail(row_where() + ": the pattern data runs past the image");
                // With this flag set, the note is the first byte after the flag. The instrument,
                // volume, effect and param bytes are skipped without a test of their values.
                if ((flag & kEventNoteInstrument) && *q > kNoteKeyOff) {
                    fail(row_where() + ", channel " + num(ch) + ": note " + num(*q) +
                         " is not within 0..97");
                }
                q += length;
            }
        }
        // A pattern stores no byte length, so its end is known only once the last row has been
        // walked.
        at = static_cast<uint64_t>(q - image_.data());
        read_in_play_.push_back({where, h_.patternOffset(p), at});
    }

    void check_instrument(uint32_t i) {
        // Messages count instruments from 1, while the offset table counts from 0.
        const std::string where = "instrument " + num(i + 1);
        const uint64_t at = h_.instrumentOffset(i);
        // Needs a test of its own: offset 0 lies inside the image, so the header would otherwise
        // be taken for an instrument record.
        if (at == 0) fail(where + ": no record (offset 0) below the instrument count");
        if (!inside(at, instrument::kFixedSize)) {
            fail(where + ": record at offset " + num(at) + " runs past the image");
        }
        const InstrumentRecord ins{image_.data() + at};
        // Held in 64 bits so that multiplying by the record size below cannot wrap. It can be read
        // here because the fixed part was just found to be inside.
        const uint64_t samples = ins.sampleCount();
        if (!inside(at + instrument::kFixedSize, samples * sample::kSize)) {
            fail(where + ": its " + num(samples) + " sample records run past the image");
        }
        // Pushed once per instrument in ascending order, so entry i belongs to instrument i + 1,
        // as find_facts_fault expects.
        sample_counts_.push_back(static_cast<uint32_t>(samples));
        if (ins.autoVibratoType() > 3) {
            fail(where + ": auto-vibrato waveform " + num(ins.autoVibratoType()) +
                 " is not within 0..3");
        }
        read_in_play_.push_back({where, at, at + instrument::kFixedSize + samples * sample::kSize});
        check_envelope(where + " volume envelope", ins.volumeEnvelope());
        check_envelope(where + " panning envelope", ins.panningEnvelope());
        for (uint32_t s = 0; s < samples; ++s) {
            check_sample(where + " sample " + num(s), ins.sampleRecord(s));
        }
    }

    static void check_envelope(const std::string& where, const Envelope& env) {
        const uint32_t end = env.end();
        // Comes first because the later tests compare with `end` and the loop reads points up to
        // it.
        if (end >= instrument::kEnvelopePoints) {
            fail(where + ": last point " + num(end) + " is not within 0..11");
        }
        // 255 stands for no sustain point, so it is exempt from the range. The loop end uses the
        // same value for no loop, and then the loop start is not looked at.
        if (env.sustain() != 255 && env.sustain() > end) {
            fail(where + ": sustain point " + num(env.sustain()) + " is after the last point " +
                 num(end));
        }
        if (env.loopEnd() != 255) {
            if (env.loopEnd() > end) {
                fail(where + ": loop end " + num(env.loopEnd()) + " is after the last point " +
                     num(end));
            }
            // Together with the test above this also keeps the loop start at or before the last
            // point. A loop of a single point, with start equal to end, is allowed.
            if (env.loopStart() > env.loopEnd()) {
                fail(where + ": loop start " + num(env.loopStart()) + " is after the loop end " +
                     num(env.loopEnd()));
            }
        }
        // The last point is included for its value, but its length is not tested. An envelope with
        // end 0 therefore has just one value to check.
        for (uint32_t p = 0; p <= end; ++p) {
            const EnvelopePoint point = env.point(p);
            if (point.value() > 64) {
                fail(where + ", point " + num(p) + ": value " + num(point.value()) +
                     " is above 64");
            }
            // The interpolation divides by the length as a signed 16-bit number.
            if (p < end && (point.length() < 1 || point.length() > 32767)) {
                fail(where + ", point " + num(p) + ": length " + num(point.length()) +
                     " is not within 1..32767");
            }
        }
    }

    void check_sample(const std::string& where, const SampleRecord& s) {
        if (s.voiceMode() & ~(kVoice16Bit | kVoiceLoop | kVoiceBidirectional)) {
            fail(where + ": voice mode 0x" + hex(s.voiceMode()) + " sets bits other than 0x1C");
        }
        if (s.volume() > 64) fail(where + ": volume " + num(s.volume()) + " is above 64");
        const bool wide = s.voiceMode() & kVoice16Bit;
        // Byte addresses of the first and the last byte the voice may read.
        uint64_t first = s.start(), loop = s.loopStart(), last = s.end();
        // 8-bit samples must lie in the block's first count8_ bytes, 16-bit samples in the rest.
        // `high` is exclusive while `last` is inclusive: with count8_ at 1000, an 8-bit end of 999
        // passes and 1000 fails.
        uint64_t low = 0, high = count8_;
        if (wide) {
            first = card_byte_address_16(s.start());
            loop = card_byte_address_16(s.loopStart());
            // The end address names a whole word, and the 1 adds its second byte.
            last = card_byte_address_16(s.end()) + 1;
            low = count8_;
            high = block_length_;
            // The XOR leaves the bits in which the two addresses differ, and the mask keeps bits
            // 18 and 19, the bank number. A start of 0x3FFFF with an end of 0x40000 differs in bit
            // 18 and is refused.
            if ((s.start() ^ s.end()) & 0xC0000u) {
                fail(where + ": 16-bit sample crosses a 256 KiB bank of the card");
            }
        }
        const char* kind = wide ? "16-bit" : "8-bit";
        // Once the start is known not to be after the end, testing `first` against `low` and
        // `last` against `high` covers the whole sample. Start equal to end is allowed.
        if (first > last) {
            fail(where + ": start " + num(s.start()) + " is after the end " + num(s.end()));
        }
        if (first < low || last >= high) {
            fail(where + ": addresses " + num(s.start()) + ".." + num(s.end()) +
                 " lie outside the " + kind + " sample data (bytes " + num(low) + ".." + num(high) +
                 ")");
        }
        // Without the loop bit the loop start may hold anything.
        if ((s.voiceMode() & kVoiceLoop) && (loop < first || loop > last)) {
            fail(where + ": loop start " + num(s.loopStart()) + " is outside the sample (" +
                 num(s.start()) + ".." + num(s.end()) + ")");
        }
    }

    // player_init decodes delta-encoded samples in place, after this check and before play;
    // sample data that shares bytes with the header, a pattern or an instrument record would
    // rewrite what was checked here and what the player then reads during play.
    void check_decoding_leaves_the_song_alone() const {
        // Without delta encoding, or with an empty block, nothing is rewritten, so shared bytes
        // are accepted. The early return also keeps end - 1 in the messages from falling below the
        // block's start.
        if ((h_.flags() & kFlagDeltaSamples) == 0 || block_length_ == 0) return;
        const uint64_t first = block_offset_, end = block_offset_ + block_length_;
        // Both ranges exclude their end, so blocks that merely touch don't overlap: samples
        // starting at 100 are clear of a pattern that ends at 100.
        const auto overlaps = [&](uint64_t a, uint64_t b) { return a < end && first < b; };
        if (overlaps(0, header::kSize)) {
            fail("delta-encoded sample data at offsets " + num(first) + ".." + num(end - 1) +
                 " overlaps the header, which decoding it would rewrite");
        }
        for (const Block& b : read_in_play_) {
            if (overlaps(b.first, b.end)) {
                fail("delta-encoded sample data at offsets " + num(first) + ".." + num(end - 1) +
                     " overlaps " + b.what + " (offsets " + num(b.first) + ".." + num(b.end - 1) +
                     "), which decoding it would rewrite");
            }
        }
    }

    struct Block {
        std::string what;
        // `end` is one past the last byte, which is why messages print end - 1.
        uint64_t first, end;
    };

    // A view only: the image's bytes must outlive the Checker.
    std::span<const uint8_t> image_;
    uint32_t card_memory_;
    std::vector<Block> read_in_play_;  // the parts of the image the player reads while playing
    ModuleHeader h_;
    uint32_t order_count_ = 0;
    uint32_t channels_ = 0;
    uint64_t block_offset_ = 0;
    uint64_t count8_ = 0;
    uint64_t block_length_ = 0;
    std::vector<uint32_t> sample_counts_;  // of each instrument, for the names block
};

}  // namespace

std::optional<std::string> find_image_fault(std::span<const uint8_t> image, uint32_t card_memory) {
    try {
        // Stops at the first broken rule, so an image with several reports one. Only Fault is
        // caught here; another exception, such as a failed allocation, passes on to the caller.
        Checker(image, card_memory).run();
    } catch (const Fault& fault) {
        return fault.reason;
    }
    return std::nullopt;
}

}  // namespace kvt
