// The demo tune's first 1000 ticks, channel by channel, pinned against a reviewed reference.
//
// The reference was made with `kvt trace copper_lantern.kvt --ticks 1000` and checked by eye:
// the first row's notes are requested on tick 0 and reach the card at tick 1, frequencies lie
// where the linear pitch model puts the tune's notes for 14 voices (194 = C-4 at 8363 Hz).
// A change in the player that alters what the card is told shows up here as a readable diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/songtool/tool_runner.h"

namespace kvt::test {
namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The first difference with the lines before it, as a diff would show it.
std::string first_difference(const std::vector<std::string>& want,
                             const std::vector<std::string>& got) {
    const size_t n = std::min(want.size(), got.size());
    size_t i = 0;
    while (i < n && want[i] == got[i]) ++i;
    if (i == n && want.size() == got.size()) return "";
    std::ostringstream s;
    s << "first difference at line " << i + 1 << " (header: " << (want.empty() ? "" : want[0])
      << ")\n";
    for (size_t k = i >= 3 ? i - 3 : 0; k < i; ++k) s << "  " << want[k] << "\n";
    s << "- " << (i < want.size() ? want[i] : "<end of reference>") << "\n";
    s << "+ " << (i < got.size() ? got[i] : "<end of trace>") << "\n";
    s << "reference has " << want.size() << " lines, trace " << got.size();
    return s.str();
}

TEST(DemoTrace, FirstThousandTicksMatchTheReference) {
    std::ifstream in(KVT_TRACE_REFERENCE);
    ASSERT_TRUE(in) << "no reference file " << KVT_TRACE_REFERENCE;
    std::stringstream reference;
    reference << in.rdbuf();
    const ToolResult r = run_kvt({"trace", KVT_DEMO_TUNE, "--ticks", "1000"}, ".");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> want = split_lines(reference.str());
    const std::vector<std::string> got = split_lines(r.out);
    EXPECT_EQ(want.size(), 1u + 1000 * 10);
    const std::string diff = first_difference(want, got);
    EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace kvt::test
