// mod_builder.cpp - the MOD layout, written out field by field (big-endian).
#include "tests/mod/mod_builder.h"

namespace kvt::test {
namespace {

// Keeps the low eight bits, which lets be16 and cell pass wider values without masking them.
void u8(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(static_cast<uint8_t>(v));
}
void be16(std::vector<uint8_t>& o, uint32_t v) {
    u8(o, v >> 8);
    u8(o, v);
}
// Writes exactly n bytes: longer text is cut, shorter text is padded with zeros.
void text(std::vector<uint8_t>& o, const std::string& s, size_t n) {
    for (size_t i = 0; i < n; ++i) u8(o, i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}
// Sample 0x12, period 428 (0x1AC), effect 0xD and parameter 0x10 become 11 AC 2D 10. Period bits
// above the low twelve are lost.
void cell(std::vector<uint8_t>& o, const ModCell& c) {
    u8(o, (c.sample & 0xF0) | ((c.period >> 8) & 0x0F));
    u8(o, c.period);
    u8(o, ((c.sample & 0x0F) << 4) | (c.effect & 0x0F));
    u8(o, c.param);
}

}  // namespace

std::vector<uint8_t> build_mod(const ModSpec& spec) {
    std::vector<uint8_t> o;
    text(o, spec.title, 20);
    // Patterns therefore start at 20 + 15 * 30 + 130 = 600 without a signature and at 20 + 31 * 30
    // + 130 + 4 = 1084 with one.
    const size_t headers = spec.signature.empty() ? 15 : 31;
    for (size_t s = 0; s < headers; ++s) {
        const ModSampleSpec none;
        const ModSampleSpec& smp = s < spec.samples.size() ? spec.samples[s] : none;
        text(o, smp.name, 22);
        // Counted in words, while the data loop at the end writes every byte, so sample data needs
        // an even size to keep later samples in place.
        be16(o, static_cast<uint32_t>(smp.data.size() / 2));
        u8(o, smp.finetune);
        u8(o, smp.volume);
        be16(o, smp.loopStart);
        be16(o, smp.loopLength);
    }
    u8(o, spec.length);
    u8(o, spec.restart);
    for (size_t i = 0; i < 128; ++i) u8(o, i < spec.orders.size() ? spec.orders[i] : 0);
    text(o, spec.signature, spec.signature.empty() ? 0 : 4);
    const bool flt8 = spec.signature == "FLT8";
    for (const std::vector<ModCell>& p : spec.patterns) {
        if (flt8) {
            for (uint32_t half = 0; half < 2; ++half) {
                for (uint32_t r = 0; r < 64; ++r) {
                    // Row 5, channel 6 is in the second half: 5 * 8 + 4 + 2 = index 46.
                    for (uint32_t c = 0; c < 4; ++c) cell(o, p[r * 8 + half * 4 + c]);
                }
            }
        } else {
            for (const ModCell& c : p) cell(o, c);
        }
    }
    for (const ModSampleSpec& s : spec.samples) {
        for (int8_t v : s.data) u8(o, static_cast<uint8_t>(v));
    }
    return o;
}

// Rows must be below 64 and channels below `channels`, as nothing checks the index. A cell given
// twice keeps its last value.
std::vector<ModCell> mod_pattern(
    uint32_t channels, const std::vector<std::tuple<uint32_t, uint32_t, ModCell>>& cells) {
    std::vector<ModCell> p(64 * channels);
    for (const auto& [row, channel, c] : cells) p[row * channels + channel] = c;
    return p;
}

}  // namespace kvt::test
