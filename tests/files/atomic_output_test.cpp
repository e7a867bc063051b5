// atomic_output_test.cpp - what an output already is decides what writing it does: created,
// replaced keeping its mode, followed through links, or refused by name with nothing changed.
#include "files/atomic_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "files/file_error.h"
#include "tests/robustness/scratch_dir.h"

namespace kvt::files {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Writes the three bytes "new" over whatever a case has planted in a scratch directory, then
// checks the content, the mode and the directory listing. The table tests take a listing after
// planting and compare it with the one after the write, so a leftover temporary file shows as an
// extra name. An empty string from write_new means success, and any other string is the error's
// text. The last test drives AtomicOutput directly to see what exists between opening and
// abandoning an output.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

mode_t mode_of(const fs::path& p) {
    // Zeroed, so a stat that fails gives mode 0, which no case expects. stat follows links, so for
    // a link this is the target's mode.
    struct stat st {};
    stat(p.c_str(), &st);
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    return st.st_mode & 07777;
}

// The error of writing "new" to `path`, or "" when it was written.
std::string write_new(const fs::path& path) {
    try {
        write_file_atomically(path.string(), "new", 3);
        return "";
    } catch (const FileError& e) {
        return e.what();
    }
}

struct Replaceable {
    const char* name;
    std::function<void(const ScratchDir&)> plant;  // what "out" is before the write
    const char* written;                           // the file that gets the new content
    mode_t mode;                                   // its mode afterwards
};

TEST(AtomicOutput, ReplacesWhatItMayKeepingModeAndLinks) {
    // Fixed so that the expected mode of a new file does not depend on who runs the test: 0666
    // less 022 is 0644. The umask belongs to the whole process, so it is put back at the end.
    const mode_t saved_umask = umask(022);
    const Replaceable cases[] = {
        {"new file, mode from the umask", [](const ScratchDir&) {}, "out", 0644},
        {"private file stays private",
         [](const ScratchDir& d) {
             put(d.path() / "out", "old");
             // A separate chmod because put creates the file with the umask's mode, 0644 here,
             // which a new file would get too.
             chmod((d.path() / "out").c_str(), 0600);
         },
         "out", 0600},
        {"symlink: its target replaced",
         [](const ScratchDir& d) {
             put(d.path() / "target", "old");
             chmod((d.path() / "target").c_str(), 0640);
             fs::create_directory(d.path() / "sub");
             // A relative link is resolved from the directory that holds it: out leads to sub/hop,
             // and ../target from sub is target beside out. Resolved from out's own directory it
             // would point outside the scratch directory.
             fs::create_symlink("../target", d.path() / "sub" / "hop");
             fs::create_symlink("sub/hop", d.path() / "out");
         },
         "target", 0640},
        {"dangling symlink: its target created",
         [](const ScratchDir& d) { fs::create_symlink("target", d.path() / "out"); }, "target",
         0644},
    };
    for (const Replaceable& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        c.plant(dir);
        // Taken after planting, so that what the case itself made is not counted as new.
        const auto before = dir.entries();
        EXPECT_EQ(write_new(dir.path() / "out"), "");
        EXPECT_EQ(contents(dir.path() / "out"), "new");
        EXPECT_EQ(mode_of(dir.path() / c.written), c.mode);
        std::set<std::string> after = before;
        // No change when the written file was already there; for the dangling link, {out} becomes
        // {out, target}.
        after.insert(c.written);
        EXPECT_EQ(dir.entries(), after) << "only the output may be new";
        // Content read through out looks the same if the link was swapped for a plain file, so the
        // link is checked by itself: out must be a link exactly when the written file has another
        // name.
        if (fs::is_symlink(dir.path() / "out") != (std::string(c.written) != "out")) {
            ADD_FAILURE() << "the link itself was replaced";
        }
    }
    umask(saved_umask);
}

struct Refused {
    const char* name;
    // The path is returned because not every case writes to "out": one ends in a slash and one
    // lies in a directory that does not exist.
    std::function<fs::path(const ScratchDir&)> plant;  // gives the output's path
    const char* says;
};

TEST(AtomicOutput, RefusesWhatItMustNotReplaceNamingItAndChangingNothing) {
    const Refused cases[] = {
        {"second hard link",
         [](const ScratchDir& d) {
             put(d.path() / "other", "old");
             // Both names share one inode, so writing in place through out would also change
             // "other", which is read again after the refusal.
             fs::create_hard_link(d.path() / "other", d.path() / "out");
             return d.path() / "out";
         },
         "other hard link"},
        {"FIFO",
         [](const ScratchDir& d) {
             // Nothing reads this FIFO, so a plain blocking open for writing would hang the test
             // instead of failing it.
             mkfifo((d.path() / "out").c_str(), 0644);
             return d.path() / "out";
         },
         "is a FIFO"},
        {"device behind a link",
         [](const ScratchDir& d) {
             fs::create_symlink("/dev/null", d.path() / "out");
             return d.path() / "out";
         },
         "(a link to /dev/null): is a device"},
        {"directory",
         [](const ScratchDir& d) {
             fs::create_directory(d.path() / "out");
             return d.path() / "out";
         },
         "is a directory"},
        {"trailing slash", [](const ScratchDir& d) { return fs::path(d.path().string() + "/"); },
         "is a directory"},
        {"missing directory", [](const ScratchDir& d) { return d.path() / "none" / "out"; },
         "its directory does not exist"},
        {"link loop",
         [](const ScratchDir& d) {
             // The link names itself, so following it never arrives anywhere.
             fs::create_symlink("out", d.path() / "out");
             return d.path() / "out";
         },
         "too many levels of links"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path out = c.plant(dir);
        const auto before = dir.entries();
        const std::string error = write_new(out);
        // A search from the end limited to position 0 can only match at the start. An empty error,
        // meaning the write went through, fails here too.
        EXPECT_EQ(error.rfind(out.string(), 0), 0u) << "the output is not named first: " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(dir.entries(), before);
        // Only the hard link case plants "other"; for the rest the name is absent and the check is
        // skipped.
        if (fs::is_regular_file(dir.path() / "other")) {
            EXPECT_EQ(contents(dir.path() / "other"), "old");
        }
    }
}

TEST(AtomicOutput, ANameAtTheFileSystemsLimitIsWritten) {
    ScratchDir dir;
    // 251 letters and the 4 of ".kvt" make 255, the usual longest name, so a temporary name made
    // by adding to the output's own would not fit.
    const fs::path out = dir.path() / (std::string(251, 'a') + ".kvt");
    EXPECT_EQ(write_new(out), "");
    EXPECT_EQ(contents(out), "new");
    EXPECT_EQ(dir.entries().size(), 1u);
}

TEST(AtomicOutput, NothingIsLeftWhenAbandonedAndTheOldContentStays) {
    ScratchDir dir;
    const fs::path out = dir.path() / "out";
    put(out, "old");
    {
        // Destroyed at the end of the block with nothing but write called on it, which is what
        // abandons the output.
        AtomicOutput o(out.string());
        o.write("half", 4);
        EXPECT_EQ(dir.entries().size(), 2u) << "the temporary file sits beside the output";
        for (const std::string& name : dir.entries()) {
            if (name != "out") {
                EXPECT_EQ(mode_of(dir.path() / name), 0600u) << "readable by others";
            }
        }
    }
    EXPECT_EQ(contents(out), "old");
    EXPECT_EQ(dir.entries(), std::set<std::string>{"out"});
}

}  // namespace
}  // namespace kvt::files
