// fixture_replay_test.cpp - every input that once made a fuzz target fail, run again through
// the same body (fuzz/fuzz_bodies.h). A body aborts on a broken invariant; under the sanitizer
// build of the tests, an out-of-bounds access or undefined behaviour fails the test as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_bodies.h"
#include "fuzz/seed_songs.h"

namespace kvt::test {
namespace {

namespace fs = std::filesystem;

struct Fixture {
    std::string target;  // the fuzz target's name, the fixture's folder
    fs::path file;
    bool refused;  // listed in refused.txt: the body must turn it down
};

// The TARGET/FILE lines of refused.txt.
std::set<std::string> refused_fixtures() {
    std::ifstream in(fs::path(KVT_FIXTURE_DIR) / "refused.txt");
    std::set<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') out.insert(line);
    }
    return out;
}

std::vector<Fixture> fixtures() {
    const std::set<std::string> refused = refused_fixtures();
    std::vector<Fixture> out;
    for (const char* target : {"fuzz_xm_convert", "fuzz_image_play", "fuzz_image_info"}) {
        const fs::path dir = fs::path(KVT_FIXTURE_DIR) / target;
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = std::string(target) + "/" + e.path().filename().string();
            out.push_back({target, e.path(), refused.count(name) != 0});
        }
    }
    std::sort(out.begin(), out.end(),
              [](const Fixture& a, const Fixture& b) { return a.file < b.file; });
    return out;
}

std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PrintTo(const Fixture& f, std::ostream* os) {
    *os << f.file.string();
}

class FuzzFinding : public ::testing::TestWithParam<Fixture> {};

// Runs cleanly, and is accepted or refused as refused.txt says: the soak replays the accepted
// ones, so a fixture that starts being refused would stop it, and one that starts being
// accepted has lost the refusal it was kept for.
TEST_P(FuzzFinding, RunsCleanly) {
    const Fixture& f = GetParam();
    const std::vector<uint8_t> input = read_bytes(f.file);
    ASSERT_FALSE(input.empty()) << f.file;
    bool accepted = false;
    if (f.target == "fuzz_xm_convert") accepted = fuzz::convert_xm(input);
    if (f.target == "fuzz_image_play") accepted = fuzz::play_image(input);
    if (f.target == "fuzz_image_info") accepted = fuzz::inspect_image(input);
    EXPECT_EQ(accepted, !f.refused)
        << f.file << (f.refused ? " is listed" : " is not listed") << " in refused.txt";
}

std::string fixture_name(const ::testing::TestParamInfo<Fixture>& info) {
    std::string name = info.param.target + "_" + info.param.file.stem().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FuzzFinding, ::testing::ValuesIn(fixtures()), fixture_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzFinding);

// The seed songs are inputs every body must take: a seed that stops being accepted would leave
// the fuzzer starting from nothing.
TEST(FuzzSeeds, EveryBodyAcceptsItsSeeds) {
    for (const auto& image : fuzz::seed_images()) {
        EXPECT_TRUE(fuzz::inspect_image(image.bytes)) << image.name;
        EXPECT_TRUE(fuzz::play_image(image.bytes)) << image.name;
    }
    for (const auto& xm : fuzz::seed_xm_files()) EXPECT_TRUE(fuzz::convert_xm(xm.bytes)) << xm.name;
}

}  // namespace
}  // namespace kvt::test
