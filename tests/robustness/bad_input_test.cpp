// bad_input_test.cpp - a missing, empty, truncated or non-module song file, given to every
// subcommand of kvt: a message on standard error that names the file, exit status 1, and
// nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/seed_songs.h"
#include "tests/robustness/child_process.h"
#include "tests/robustness/scratch_dir.h"

namespace kvt::test {
namespace {

namespace fs = std::filesystem;

struct BadFile {
    const char* name;
    // The file's content, made from a good song; nullopt: the file does not exist.
    std::optional<std::vector<uint8_t>> (*content)();
};

std::vector<uint8_t> good_image() {
    return fuzz::seed_images()[1].bytes;
}
std::vector<uint8_t> good_xm() {
    return fuzz::seed_xm_files()[0].bytes;
}
// A 4-channel MOD whose one pattern the file ends inside.
std::vector<uint8_t> mod_patterns_cut() {
    std::vector<uint8_t> mod(1084 + 100, 0);
    mod[950] = 1;  // one order, naming pattern 0
    mod[1080] = 'M';
    mod[1081] = '.';
    mod[1082] = 'K';
    mod[1083] = '.';
    return mod;
}
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

const BadFile kBadFiles[] = {
    {"missing", [] { return std::optional<std::vector<uint8_t>>(); }},
    {"empty", [] { return std::optional(std::vector<uint8_t>()); }},
    {"kvt_header_cut", [] { return std::optional(cut(good_image(), 0x100)); }},
    {"kvt_patterns_cut", [] { return std::optional(cut(good_image(), good_image().size() - 40)); }},
    {"xm_header_cut", [] { return std::optional(cut(good_xm(), 70)); }},
    {"xm_patterns_cut", [] { return std::optional(cut(good_xm(), 400)); }},
    {"mod_patterns_cut", [] { return std::optional(mod_patterns_cut()); }},
    {"text",
     [] {
         const std::string text = "this is a shopping list, not a song\n";
         return std::optional(std::vector<uint8_t>(text.begin(), text.end()));
     }},
    {"kvt_magic_only",
     [] {
         return std::optional(std::vector<uint8_t>{'K', 'V', 'T', 0});
     }},
};

// A subcommand with the arguments around the song; OUT stands for an output file.
struct Command {
    const char* name;
    std::vector<std::string> before;  // after the subcommand's name
    std::vector<std::string> after;   // after the song
};

const Command kCommands[] = {
    {"info", {"info"}, {}},
    {"convert", {"convert"}, {"OUT.kvt"}},
    {"render", {"render", "-t", "1", "-o", "OUT.wav"}, {}},
    {"trace", {"trace", "--ticks", "5"}, {}},
    {"play", {"play"}, {}},
};

void PrintTo(const Command& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const BadFile& f, std::ostream* os) {
    *os << f.name;
}

class BadInput : public ::testing::TestWithParam<std::tuple<Command, BadFile>> {};

TEST_P(BadInput, RefusedWithTheFileNamedAndNothingWritten) {
    const auto& [command, bad] = GetParam();
    ScratchDir dir;
    const fs::path song = dir.path() / (std::string(bad.name) + ".song");
    if (auto bytes = bad.content()) dir.write(song.filename().string(), *bytes);

    std::vector<std::string> argv = {KVT_TOOL};
    auto expand = [&](const std::string& arg) {
        return arg.rfind("OUT", 0) == 0 ? (dir.path() / arg).string() : arg;
    };
    for (const auto& a : command.before) argv.push_back(expand(a));
    argv.push_back(song.string());
    for (const auto& a : command.after) argv.push_back(expand(a));
    const auto before = dir.entries();

    // A song that played by mistake must not reach the speakers.
    ChildOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy"};
    const ChildResult r = run_child(argv, options);
    if (r.exitCode == 2 && r.err.find("not available") != std::string::npos) {
        GTEST_SKIP() << "kvt " << command.name << " is not there yet";
    }
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(song.string()), std::string::npos) << "no file name in: " << r.err;
    EXPECT_EQ(dir.entries(), before) << "something was left behind";
}

std::string case_name(const ::testing::TestParamInfo<BadInput::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EverySubcommand, BadInput,
                         ::testing::Combine(::testing::ValuesIn(kCommands),
                                            ::testing::ValuesIn(kBadFiles)),
                         case_name);

TEST(BadInput, ADirectoryGivenAsTheSong) {
    ScratchDir dir;
    const ChildResult r = run_child({KVT_TOOL, "info", dir.path().string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(dir.path().string()), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kvt::test
