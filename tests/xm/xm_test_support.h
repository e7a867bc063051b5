// xm_test_support.h - converting built XM files and looking at the result.
#ifndef KVT_TESTS_XM_XM_TEST_SUPPORT_H
#define KVT_TESTS_XM_XM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songimage/image_reader.h"
#include "songimage/validate.h"
#include "tests/xm/xm_builder.h"
#include "xm/convert.h"

namespace kvt::test {

struct Converted {
    Song song;
    std::vector<uint8_t> image;
    xm::Warnings warnings;
    std::vector<std::string> steps;
};

// Converts, checks the image against the format's rules, and reads it back.
inline Converted convert(const XmSpec& spec, const xm::ConvertOptions& options = {}) {
    const xm::Conversion c = xm::convert_xm(build_xm(spec), options);
    EXPECT_EQ(find_image_fault(c.image, options.cardMemory), std::nullopt);
    return {read_image(c.image), {c.image.begin(), c.image.end()}, c.warnings, c.steps};
}

// The message of the refusal, or "" when the conversion succeeds.
inline std::string refusal(const XmSpec& spec, const xm::ConvertOptions& options = {}) {
    try {
        xm::convert_xm(build_xm(spec), options);
    } catch (const xm::Error& e) {
        return e.what();
    }
    return "";
}

inline bool has_warning(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& w : lines) {
        if (w.find(part) != std::string::npos) return true;
    }
    return false;
}

inline bool has_warning(const xm::Warnings& warnings, const std::string& part) {
    return has_warning(xm::every_line(warnings), part);
}

// An instrument whose every note plays one sample.
inline XmInstrumentSpec instrument_with(std::vector<XmSampleSpec> samples) {
    XmInstrumentSpec ins;
    ins.samples = std::move(samples);
    return ins;
}

inline std::vector<int16_t> ramp(size_t n, int start = 0, int step = 1) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(static_cast<int8_t>(start + step * static_cast<int>(i)));
    return v;
}

// A song whose pattern 0 plays instrument 1 on row 0, so that its samples are reachable.
inline XmSpec song_with(std::vector<XmInstrumentSpec> instruments) {
    XmSpec spec;
    spec.instruments = std::move(instruments);
    spec.patterns = {pattern_with(64, spec.channels, {{0, 0, XmCell{49, 1}}})};
    return spec;
}

}  // namespace kvt::test

#endif
