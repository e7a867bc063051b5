// temp_file_test.cpp - temporary names that cannot be guessed, fit the name limit, and are
// never opened through something planted at them.
#include "files/temp_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/robustness/scratch_dir.h"

namespace kvt::files {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Checks the two halves of making a temporary file: temp_name_for draws a name, and
// create_temp_file tries names until one is free. The second test supplies its own names, so that
// collisions happen in a known order.
TEST(TempFile, NamesFitTheLimitAndDifferEachTime) {
    // At 255 the output's name already fills the limit, so it must be cut to make room for the
    // leading dot and the part that varies.
    for (const size_t length : {1u, 100u, 251u, 255u}) {
        const std::string output(length, 'x');
        std::set<std::string> names;
        for (int i = 0; i < 20; ++i) {
            const std::string name = temp_name_for(output, 255);
            EXPECT_LE(name.size(), 255u);
            EXPECT_EQ(name[0], '.') << "a hidden name beside the output";
            names.insert(name);
        }
        // The set drops repeats, so 20 names left means all 20 draws differed.
        EXPECT_EQ(names.size(), 20u) << "for an output of " << length << " characters";
    }
}

TEST(TempFile, APlantedLinkOrFileAtTheNameIsNeverOpened) {
    ScratchDir dir;
    const fs::path victim = dir.path() / "victim";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, dir.path() / "planted-link");
    fs::create_symlink(dir.path() / "missing", dir.path() / "planted-dangling");
    std::ofstream(dir.path() / "planted-file") << "keep";
    const std::vector<std::string> draws = {"planted-link", "planted-dangling", "planted-file",
                                            "fresh"};
    // Counts the names handed out. Three are taken and the fourth is free; a fifth request would
    // make at() throw.
    size_t next = 0;
    const int dir_fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir_fd, 0);
    const TempFile t = create_temp_file(dir_fd, "out", [&] { return draws.at(next++); });
    close(dir_fd);
    ASSERT_GE(t.fd, 0);
    EXPECT_EQ(t.name, "fresh");
    ASSERT_EQ(write(t.fd, "x", 1), 1);
    close(t.fd);
    for (const char* kept : {"victim", "planted-file"}) {
        std::ifstream in(dir.path() / kept);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep") << kept;
    }
    // Creating a file through the dangling link would have made its target, so the target's
    // absence shows that the link was passed over.
    EXPECT_FALSE(fs::exists(dir.path() / "missing")) << "a dangling link was followed";
}

}  // namespace
}  // namespace kvt::files
