// output_fault_test.cpp - an output file that cannot be written, or a disk that fills up while
// it is written: kvt reports the file and the reason, exits with 1 and leaves no partial file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/seed_songs.h"
#include "tests/robustness/child_process.h"
#include "tests/robustness/scratch_dir.h"

namespace kvt::test {
namespace {

// A command that writes a file; SONG and OUT stand for the input and the output path.
struct Writer {
    const char* name;
    const char* song;  // "xm" or "kvt"
    std::vector<std::string> args;
    const char* output;  // the output's file name
    rlim_t fitsInLimit;  // a file size limit well below the output's size
};

const Writer kWriters[] = {
    {"convert", "xm", {"convert", "SONG", "OUT"}, "out.kvt", 1024},
    {"render_wav", "kvt", {"render", "-t", "2", "SONG", "-o", "OUT"}, "out.wav", 64 * 1024},
    {"render_flac", "kvt", {"render", "-t", "2", "SONG", "-o", "OUT"}, "out.flac", 16 * 1024},
};

enum class Fault { MissingDirectory, OutputIsADirectory, DiskFull };

struct FaultCase {
    const char* name;
    Fault fault;
};

const FaultCase kFaults[] = {
    {"missing_directory", Fault::MissingDirectory},
    {"output_is_a_directory", Fault::OutputIsADirectory},
    {"disk_full", Fault::DiskFull},
};

void PrintTo(const Writer& w, std::ostream* os) {
    *os << w.name;
}
void PrintTo(const FaultCase& f, std::ostream* os) {
    *os << f.name;
}

class OutputFault : public ::testing::TestWithParam<std::tuple<Writer, FaultCase>> {};

TEST_P(OutputFault, ReportedWithExitOneAndNoPartialFile) {
    const auto& [writer, fault] = GetParam();
    ScratchDir dir;
    const bool xm = std::string(writer.song) == "xm";
    const auto song = dir.write(xm ? "song.xm" : "song.kvt",
                                xm ? fuzz::seed_xm_files()[0].bytes : fuzz::seed_images()[1].bytes);
    std::filesystem::path out = dir.path() / writer.output;
    ChildOptions options;
    switch (fault.fault) {
        case Fault::MissingDirectory:
            out = dir.path() / "no-such-directory" / writer.output;
            break;
        case Fault::OutputIsADirectory:
            std::filesystem::create_directory(out);
            break;
        case Fault::DiskFull:
            options.fileSizeLimit = writer.fitsInLimit;
            break;
    }
    std::vector<std::string> argv = {KVT_TOOL};
    for (const std::string& a : writer.args) {
        argv.push_back(a == "SONG" ? song.string() : a == "OUT" ? out.string() : a);
    }
    const auto before = dir.entries();

    const ChildResult r = run_child(argv, options);
    if (r.exitCode == 2 && r.err.find("not available") != std::string::npos) {
        GTEST_SKIP() << "kvt " << writer.args[0] << " is not there yet";
    }
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(out.string()), std::string::npos)
        << "the output is not named in: " << r.err;
    EXPECT_EQ(dir.entries(), before) << "a partial or temporary file was left behind";
    if (fault.fault == Fault::DiskFull) {
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    }
    if (fault.fault == Fault::OutputIsADirectory) {
        EXPECT_TRUE(std::filesystem::is_directory(out));
    }
}

std::string case_name(const ::testing::TestParamInfo<OutputFault::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, OutputFault,
                         ::testing::Combine(::testing::ValuesIn(kWriters),
                                            ::testing::ValuesIn(kFaults)),
                         case_name);

}  // namespace
}  // namespace kvt::test
