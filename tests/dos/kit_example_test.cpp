// kit_example_test.cpp - KVTPLAY.EXE, the DOS kit's example, built from the kit alone: it
// plays a KVT image given on the command line, shows the position as it goes and stops at a
// key; songs it cannot play are refused with the file named and exit code 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dos/audio_features.h"
#include "tests/dos/dosbox_run.h"

namespace kvt::test {
namespace {

// Puts the demo tune's image into the run's folder under a DOS name.
void copy_song(const std::string& label, const std::string& dos_name) {
    std::filesystem::copy_file(KVT_DOS_SONG, run_folder(label) + "/" + dos_name,
                               std::filesystem::copy_options::overwrite_existing);
}

// Also as a DPMI host's client, where the file is read through the host's real-mode call.
class KitExample : public testing::TestWithParam<Entry> {};

TEST_P(KitExample, PlaysTheSongShowingThePositionUntilAKey) {
    const std::string label = "kit_play" + entry_name(GetParam());
    copy_song(label, "SONG.KVT");
    const std::string recording = run_folder(label) + ".raw";
    std::vector<std::string> options = entry_options(GetParam());
    options.insert(options.end(), {"--args", "SONG.KVT", "--key", "30", "--record", recording});
    const DosRun run = run_in_dosbox("KVTPLAY.EXE", label, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The first pattern sets speed 24 (2.9 rows a second): every row of the first three
    // seconds shown once, in order, then the line ended.
    const std::string last = "\rorder 000 row 0";
    const size_t at = run.output.rfind(last);
    ASSERT_NE(at, std::string::npos) << run.output;
    const int rows = std::stoi(run.output.substr(at + last.size(), 2)) + 1;
    EXPECT_GE(rows, 6);
    EXPECT_LE(rows, 10);
    std::string expected = "playing; press a key to stop\r\n";
    for (int row = 0; row < rows; ++row) {
        char text[32];
        std::snprintf(text, sizeof text, "\rorder 000 row %03d", row);
        expected += text;
    }
    EXPECT_EQ(run.output, expected + "\r\n");
    double loudest = 0;
    const Stereo sound = load_raw_stereo16(recording, 44100);
    for (size_t i = 0; i < sound.frames(); ++i) {
        loudest = std::max({loudest, std::fabs(sound.left[i]), std::fabs(sound.right[i])});
    }
    EXPECT_GT(loudest, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Entries, KitExample, testing::Values(Entry::raw, Entry::dpmi),
                         [](const testing::TestParamInfo<Entry>& param_info) {
                             return param_info.param == Entry::raw ? std::string("raw_switch")
                                                                   : entry_name(param_info.param);
                         });

struct RefusedCase {
    const char* name;
    const char* args;
    const char* expected;
};

const RefusedCase kRefused[] = {
    {"no_argument", "", "usage: KVTPLAY SONG.KVT\r\n"},
    {"missing_file", "NONE.KVT",
     "KVTPLAY: NONE.KVT: cannot be read, or is larger than 256 KiB\r\n"},
    {"not_an_image", "KVTPLAY.EXE", "KVTPLAY: KVTPLAY.EXE: not a KVT image\r\n"},
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class KitExampleRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(KitExampleRefuses, WithTheFileNamedAndExitCodeOne) {
    const RefusedCase& c = GetParam();
    std::vector<std::string> options;
    if (*c.args != '\0') options = {"--args", c.args};
    const DosRun run = run_in_dosbox("KVTPLAY.EXE", std::string("kit_") + c.name, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Songs, KitExampleRefuses, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace kvt::test
