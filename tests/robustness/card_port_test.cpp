// card_port_test.cpp - the demo with its card at another port than the ULTRASND it inherited:
// the program is told the card's port, says so under -v, and is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/robustness/child_process.h"
#include "tests/support/scratch_dir.h"

namespace kvt::test {
namespace {

TEST(CardPort, AnInheritedUltrasndThatDisagreesIsReplaced) {
    ScratchDir dir;
    const std::string wav = (dir.path() / "rec.wav").string();
    ChildOptions options;
    options.setEnv = {"ULTRASND=220,1,1,5,5"};
    const ChildResult r =
        run_child({KVT_DEMO, "--card-port", "240", "-v", "-o", wav, "--key-after", "2"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("ULTRASND=220,1,1,5,5 names another port than the card's 240; the "
                         "program sees ULTRASND=240,1,1,5,5"),
              std::string::npos)
        << r.err;

    std::ifstream in(wav, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 44u * 1000);
    EXPECT_TRUE(std::any_of(bytes.begin() + 44, bytes.end(), [](char b) { return b != 0; }))
        << "the recording is silent";

    // Without -v the replacement is made without a word.
    const ChildResult quiet =
        run_child({KVT_DEMO, "--card-port", "240", "-o", wav, "--key-after", "0"}, options);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("ULTRASND"), std::string::npos) << quiet.err;
}

}  // namespace
}  // namespace kvt::test
