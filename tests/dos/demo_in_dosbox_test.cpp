// demo_in_dosbox_test.cpp - KVTDEMO.EXE in DOSBox: its texts, its key wait and its exit code,
// with the emulated card and without it, and on a 386.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dos/audio_features.h"
#include "tests/dos/dosbox_run.h"

namespace kvt::test {
namespace {

const std::string kWaiting = "\r\nplaying... press a key to continue...";
const std::string kClosing =
    "\r\nthanks for listening to the COPPER LANTERN tune by VEX / Ardent Team\r\n";

// The title is the program's own wording: one line that ends in LF, CR, CR.
void expect_demo_texts(const std::string& output) {
    const size_t title_end = output.find("\n\r\r");
    ASSERT_NE(title_end, std::string::npos) << output;
    EXPECT_GT(title_end, 0u);
    EXPECT_EQ(output.substr(0, title_end).find_first_of("\r\n$"), std::string::npos);
    EXPECT_EQ(output.substr(title_end + 3), kWaiting + kClosing);
}

#ifdef KVT_HOSTED_DEMO
// The same program on the virtual PC, for its bytes.
std::string hosted_demo_output() {
    FILE* pipe = popen(KVT_HOSTED_DEMO " --no-sound --key-after 0.5 </dev/null", "r");
    std::string output;
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}
#endif

struct DemoCase {
    const char* name;
    const char* gus;
    const char* cpu;
    bool audible;
    Entry entry = Entry::raw;
};

const DemoCase kDemoCases[] = {
    {"card", "on", "auto", true},
    {"no_card", "off", "auto", false},
    {"card_on_a_386", "on", "386", true},
    {"card_through_vcpi", "on", "auto", true, Entry::vcpi},
    {"card_through_dpmi", "on", "auto", true, Entry::dpmi},
};

double peak(const Stereo& s) {
    double p = 0;
    for (size_t i = 0; i < s.frames(); ++i)
        p = std::max({p, std::fabs(s.left[i]), std::fabs(s.right[i])});
    return p;
}

void PrintTo(const DemoCase& c, std::ostream* os) {
    *os << c.name;
}

class DemoInDosbox : public testing::TestWithParam<DemoCase> {};

// Plays until the key arrives (2 s), then prints the closing text and exits with code 0; a
// fault would end it with the extender's report and code 255 instead. The tune sounds with
// the card, and without it nothing does.
TEST_P(DemoInDosbox, PrintsItsTextsWaitsForTheKeyAndExitsWithZero) {
    const DemoCase& c = GetParam();
    const std::string label = std::string("demo_") + c.name;
    const std::string recording = run_folder(label) + ".raw";
    std::vector<std::string> options = {"--gus", c.gus, "--cpu",    c.cpu,
                                        "--key", "20",  "--record", recording};
    const std::vector<std::string> entry = entry_options(c.entry);
    options.insert(options.end(), entry.begin(), entry.end());
    const DosRun run = run_in_dosbox(std::string("KVTDEMO.EXE"), label, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const double loudest = peak(load_raw_stereo16(recording, 44100));
    if (c.audible) {
        EXPECT_GT(loudest, 0.05);
    } else {
        EXPECT_EQ(loudest, 0.0);
    }
    expect_demo_texts(run.output);
#ifdef KVT_HOSTED_DEMO
    EXPECT_EQ(run.output, hosted_demo_output());
#endif
}

INSTANTIATE_TEST_SUITE_P(Settings, DemoInDosbox, testing::ValuesIn(kDemoCases),
                         [](const testing::TestParamInfo<DemoCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace kvt::test
