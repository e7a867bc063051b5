// output_safety_test.cpp - the song tool against hostile outputs and inputs: what the output
// already is decides what writing it does, a render that cannot be kept fails before it
// starts, a signal at any point of a render leaves nothing behind, and an endless input is
// refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/seed_songs.h"
#include "tests/robustness/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/xm/xm_builder.h"

namespace kvt::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary and follows a symlink to its target. A file that cannot be opened
// gives an empty string.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overlapping matches count too, since each search resumes one character after the last hit: "aa"
// is found twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The song tool's writing commands; OUT stands for the output's path.
const std::vector<std::vector<std::string>> kWriters = {
    {"convert", "SONG", "OUT.kvt"},
    {"render", "-q", "-t", "1", "SONG", "-o", "OUT.wav"},
};

// One thing that may already stand at the output's path. The plant function makes it before the
// tool runs, and the refusal is text that standard error must then contain.
struct Existing {
    const char* name;
    std::function<void(const fs::path& out)> plant;
    const char* refusal;  // "" when the output is written
};

// Runs each writer against each planted output in a folder of its own. Success and refusal share
// the check that the folder's names stay the same, then part on whether the case has a refusal
// text.
TEST(OutputSafety, WhatTheOutputIsDecidesWhatWritingItDoes) {
    const Existing cases[] = {
        {"private file keeps its mode",
         [](const fs::path& out) {
             // The stream is a temporary, closed at the end of this statement, so the old text is
             // on disk before the mode changes.
             std::ofstream(out) << "old";
             chmod(out.c_str(), 0600);
         },
         ""},
        {"symlink: its target replaced",
         [](const fs::path& out) {
             std::ofstream(out.string() + ".target") << "old";
             // The link holds a bare file name, which resolves in the link's own folder.
             fs::create_symlink(out.filename().string() + ".target", out);
         },
         ""},
        {"second hard link refused",
         [](const fs::path& out) {
             std::ofstream(out.string() + ".other") << "old";
             fs::create_hard_link(out.string() + ".other", out);
         },
         "other hard link"},
        {"FIFO refused", [](const fs::path& out) { mkfifo(out.c_str(), 0644); }, "is a FIFO"},
        {"directory refused", [](const fs::path& out) { fs::create_directory(out); },
         "is a directory"},
    };
    for (const auto& writer : kWriters) {
        for (const Existing& c : cases) {
            SCOPED_TRACE(writer[0] + ": " + c.name);
            ScratchDir dir;
            const auto song = dir.write("song.kvt", fuzz::seed_images()[1].bytes);
            std::vector<std::string> argv = {KVT_TOOL};
            fs::path out;
            for (const std::string& a : writer) {
                // The search from position 0 is a prefix test, and the rest of the word is kept as
                // the extension: OUT.wav becomes out.wav in the scratch folder.
                if (a.rfind("OUT", 0) == 0) out = dir.path() / ("out" + a.substr(3));
                argv.push_back(a == "SONG"              ? song.string()
                               : a.rfind("OUT", 0) == 0 ? out.string()
                                                        : a);
            }
            c.plant(out);
            // Taken after planting, so the old output is already in the set. A successful write
            // must therefore replace it under the same name and leave no temporary file beside it.
            const auto before = dir.entries();
            struct stat was {};
            // Looks at the link itself, not its target: the checks below use this to recognise the
            // symlink case and to compare inodes.
            lstat(out.c_str(), &was);

            const ChildResult r = run_child(argv);
            EXPECT_EQ(dir.entries(), before) << "a file was added or removed: " << r.err;
            struct stat is {};
            // Follows a link, so the mode checked below is that of the file really written.
            stat(out.c_str(), &is);
            // Tests the first character: an empty refusal text means that the write must succeed.
            if (*c.refusal) {
                EXPECT_EQ(r.exitCode, 1) << r.err;
                EXPECT_EQ(count_of(r.err, out.string()), 1u) << r.err;
                EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
                struct stat after {};
                lstat(out.c_str(), &after);
                // A new file renamed over the old one would carry another inode number, even with
                // the same name and type.
                EXPECT_EQ(after.st_ino, was.st_ino) << "the output was replaced";
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                EXPECT_NE(contents(out), "old");
                // The mask drops the file type bits. The private file must still be 0600, while
                // the link's target was created by a plain stream, which gives 0644 under the
                // usual umask of 022.
                EXPECT_EQ(is.st_mode & 07777, S_ISLNK(was.st_mode) ? 0644u : 0600u);
                EXPECT_EQ(fs::is_symlink(out), S_ISLNK(was.st_mode)) << "the link was replaced";
            }
        }
    }
}

TEST(OutputSafety, AnOutputNameAtTheLimitIsWritten) {
    ScratchDir dir;
    const auto song = dir.write("song.kvt", fuzz::seed_images()[1].bytes);
    // 251 letters and the four of ".kvt" make 255 bytes, the longest file name common Linux file
    // systems take. A temporary name made by adding to the full output name would not fit.
    const fs::path out = dir.path() / (std::string(251, 'n') + ".kvt");
    const ChildResult r = run_child({KVT_TOOL, "convert", song.string(), out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"song.kvt", out.filename().string()}));
}

TEST(OutputSafety, ARenderThatCannotBeKeptFailsBeforeItRenders) {
    ScratchDir dir;
    const auto song = dir.write("song.kvt", fuzz::seed_images()[1].bytes);
    const fs::path out = dir.path() / "out.wav";
    // A directory can never be replaced by the recording, so the refusal can be known before any
    // sound is made.
    fs::create_directory(out);
    // Ten hours of sound would outlast the child's time limit many times over.
    const ChildResult r =
        run_child({KVT_TOOL, "render", "-t", "36000", song.string(), "-o", out.string()});
    EXPECT_FALSE(r.timedOut) << "the song was rendered first";
    EXPECT_EQ(r.exitCode, 1);
    // Compares all of standard error, so a progress line or a second message would fail the test
    // too.
    EXPECT_EQ(r.err, "kvt render: " + out.string() + ": is a directory\n");
}

// The device has no length to ask for, so the tool has to stop by counting what it reads. The
// limit in the message is 32 MiB, 32 * 1024 * 1024 bytes.
TEST(OutputSafety, AnEndlessOrHugeInputIsRefusedWithItsSize) {
    for (const char* command : {"info", "convert", "render"}) {
        SCOPED_TRACE(command);
        ScratchDir dir;
        std::vector<std::string> argv = {KVT_TOOL, command, "/dev/zero"};
        // Only convert and render take an output. It is placed in the empty scratch folder, where
        // the last check would see any file they made.
        if (std::string(command) == "convert") argv.push_back((dir.path() / "out.kvt").string());
        if (std::string(command) == "render") {
            argv.insert(argv.end(), {"-o", (dir.path() / "out.wav").string()});
        }
        const ChildResult r = run_child(argv);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("/dev/zero: more than a song can be (at most 33,554,432 bytes)"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(dir.entries().empty());
    }
    // A file's size is known before it is read: a sparse file takes no room to make.
    ScratchDir dir;
    const fs::path huge = dir.path() / "huge.kvt";
    std::ofstream(huge) << "KVT";
    // Growing the file leaves a hole after the three bytes written. The size is also above
    // 4,294,967,296, so a size cut to 32 bits would show up in the message as 705,032,704.
    fs::resize_file(huge, 5'000'000'000);
    const ChildResult r = run_child({KVT_TOOL, "info", huge.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvt info: " + huge.string() +
                         ": 5,000,000,000 bytes: more than a song can be (at most 33,554,432 "
                         "bytes)\n");
}

TEST(OutputSafety, ASignalAtARandomPointOfARenderLeavesNothingBehind) {
    // Seeded afresh on each run, so repeated runs try different moments. The trace below reports
    // the delay that a failure had.
    std::mt19937 random(std::random_device{}());
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        ScratchDir dir;
        const auto song = dir.write("song.kvt", fuzz::seed_images()[1].bytes);
        const auto before = dir.entries();
        const auto out = dir.path() / "out.wav";
        const int delay_ms = std::uniform_int_distribution<int>(0, 400)(random);
        SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(delay_ms) + " ms");
        // On a terminal the render draws its progress, which shows that it has begun.
        PtyChild child({KVT_TOOL, "render", "-t", "600", song.string(), "-o", out.string()});
        ASSERT_TRUE(child.wait_for_output("%", 20)) << child.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        child.kill(sig);
        const ChildResult r = child.wait(20);
        EXPECT_FALSE(r.timedOut);
        // The process must be ended by the signal itself; catching it, cleaning up and exiting
        // with an ordinary code is not enough.
        EXPECT_EQ(r.signal, sig) << "exit code " << r.exitCode;
        EXPECT_EQ(dir.entries(), before) << "a partial render was left behind";
    }
}

// A conversion writes its image only once the song is converted, so a signal has a few
// milliseconds to land on the temporary file: the test stops the program again and again until
// one stands in the folder, and sends the signal then. A song of many full patterns makes an
// image of megabytes, whose writing and syncing takes long enough to be caught.
TEST(OutputSafety, ASignalWhileConvertWritesLeavesNothingBehind) {
    XmSpec spec;
    spec.channels = 32;
    XmSampleSpec sample;
    sample.values.assign(64, 20);
    XmInstrumentSpec instrument;
    instrument.samples = {sample};
    spec.instruments = {instrument};
    XmPatternSpec full;
    full.rows = 256;
    // Fills all 8192 cells of the pattern, with the first value running from 25 to 72. No cell is
    // empty, so 64 such patterns hold 524,288 events for the image to store.
    for (int cell = 0; cell < 256 * 32; ++cell)
        full.cells.push_back(XmCell{static_cast<uint8_t>(25 + cell % 48), 1, 0x30, 0x0A, 0x01});
    spec.patterns.assign(64, full);
    // Drops whatever orders a new spec starts with, then plays each of the 64 patterns once.
    spec.orders.clear();
    for (uint8_t p = 0; p < 64; ++p) spec.orders.push_back(p);
    const std::vector<uint8_t> xm = build_xm(spec);

    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        ScratchDir dir;
        dir.write("song.xm", xm);
        const std::set<std::string> before = dir.entries();
        bool caught = false;
        for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
            // An earlier attempt may have finished its conversion. Its output would make the first
            // look below believe that this child was already done.
            fs::remove(dir.path() / "out.kvt");
            PtyChild child({KVT_TOOL, "convert", "-q", (dir.path() / "song.xm").string(),
                            (dir.path() / "out.kvt").string()});
            for (int look = 0; look < 200000; ++look) {
                // Freezes the child so that the folder does not change between the listing and the
                // signal. SIGSTOP cannot be caught or ignored.
                child.kill(SIGSTOP);
                std::set<std::string> now = dir.entries();
                if (now.count("out.kvt")) break;  // done before it could be caught
                // An extra name while out.kvt is still absent can only be the temporary file.
                if (now.size() > before.size()) {
                    // The child is stopped, so the signal stays pending until SIGCONT lets it run
                    // again.
                    child.kill(sig);
                    caught = true;
                    break;
                }
                child.kill(SIGCONT);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            // Both breaks leave the child stopped; without this it would never end and the wait
            // would time out.
            child.kill(SIGCONT);
            const ChildResult r = child.wait(20);
            EXPECT_FALSE(r.timedOut);
            // A missed attempt ends by itself, so no signal is expected of it.
            if (caught) {
                EXPECT_EQ(r.signal, sig) << "exit code " << r.exitCode;
            }
        }
        // If no attempt met the temporary file, the folder check below would prove nothing about
        // cleaning up.
        ASSERT_TRUE(caught) << "the temporary file was never seen";
        EXPECT_EQ(dir.entries(), before) << "a partial image was left behind";
    }
}

}  // namespace
}  // namespace kvt::test
