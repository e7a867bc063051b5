// tool_runner.h - runs the kvt binary as a user would and collects what it says.
#ifndef KVT_TESTS_SONGTOOL_TOOL_RUNNER_H
#define KVT_TESTS_SONGTOOL_TOOL_RUNNER_H

#include <cstdint>
#include <string>
#include <vector>

namespace kvt::test {

struct ToolResult {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `kvt ARGS...` with standard input from /dev/null, in the folder `dir`.
ToolResult run_kvt(const std::vector<std::string>& args, const std::string& dir);

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_bytes(const std::string& path);
// The names of the files in a folder.
std::vector<std::string> files_in(const std::string& dir);

}  // namespace kvt::test

#endif
