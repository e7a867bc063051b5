// bounded_read_test.cpp - inputs are read whole up to their limit and refused beyond it,
// whether they are files or streams that never end.
#include "files/bounded_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/file_error.h"
#include "tests/support/scratch_dir.h"

namespace kvt::files {
namespace {

using test::ScratchDir;

// Reads inputs at their limit and just past it, from plain files and from devices that report no
// useful size. Refusals pass through error_of, which gives the message, or an empty string if the
// read succeeded, so the table can compare whole messages.
std::string error_of(const std::string& path, uint64_t limit) {
    try {
        read_bounded(path, limit, "a song");
        return "";
    } catch (const FileError& e) {
        return e.what();
    }
}

TEST(BoundedRead, AFileUpToTheLimitIsReadWhole) {
    ScratchDir dir;
    const std::vector<uint8_t> bytes(1000, 7);
    const auto path = dir.write("song", bytes).string();
    const InputBytes read = read_bounded(path, 1000, "a song");
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin(), bytes.end()));
    // A stream that ends at once is an empty input, not an error.
    EXPECT_TRUE(read_bounded("/dev/null", 10, "a song").empty());
}

TEST(BoundedRead, MoreThanTheLimitIsRefusedWithTheSize) {
    ScratchDir dir;
    const auto file = dir.write("song", std::vector<uint8_t>(1001, 7)).string();
    // The 1,001-byte file is one byte over and its size is named; /dev/zero never ends, so its
    // message has only the limit, 3 << 20 = 3,145,728.
    const struct {
        std::string path;
        uint64_t limit;
        std::string says;
    } cases[] = {
        {file, 1000, file + ": 1,001 bytes: more than a song can be (at most 1,000 bytes)"},
        {"/dev/zero", 3 << 20, "/dev/zero: more than a song can be (at most 3,145,728 bytes)"},
        {dir.path().string(), 1000, dir.path().string() + ": is a directory"},
        {file + "-missing", 1000, file + "-missing: cannot open: No such file or directory"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.path, c.limit), c.says);
}

}  // namespace
}  // namespace kvt::files
