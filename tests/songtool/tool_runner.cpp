// tool_runner.cpp - fork, exec, and pipes to files.
#include "tests/songtool/tool_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/scratch_dir.h"

namespace kvt::test {
namespace {

// A file that can't be opened gives an empty string, just as an empty file does.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Single quotes keep everything literal for the shell except a single quote, so each of those
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

ToolResult run_kvt(const std::vector<std::string>& args, const std::string& dir) {
    // The program's output goes to a directory of its own, so that `dir` holds only what the
    // program itself writes.
    const ScratchDir outputs;
    const std::string base = outputs.file("kvt");
    // The redirections added below bind to the tool, not to cd: if cd fails, the tool never
    // starts, neither output file exists, and the result has empty texts with a nonzero status.
    std::string command = "cd " + quoted(dir) + " && " + quoted(KVT_TOOL_PATH);
    for (const std::string& a : args) command += " " + quoted(a);
    command += " </dev/null >" + quoted(base + ".out") + " 2>" + quoted(base + ".err");
    const int raw = std::system(command.c_str());
    ToolResult r;
    // std::system returns a wait status that must be decoded: on Linux, exit code 2 arrives as
    // 512.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    return r;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    const std::string s = slurp(path);
    return {s.begin(), s.end()};
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename());
    // Directory iteration has no specified order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kvt::test
