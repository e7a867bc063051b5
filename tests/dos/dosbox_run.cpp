// dosbox_run.cpp - runs a DOS program in DOSBox through dos/run.sh, for the tests.
#include "tests/dos/dosbox_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

namespace kvt::test {

namespace {

// Makes `s` a single shell word: an inner quote closes the quoting, is added escaped and reopens
// it, so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

}  // namespace

std::string run_folder(const std::string& label) {
    // In the build tree, so that two builds tested side by side do not share folders.
    const std::filesystem::path dir = std::filesystem::path(KVT_DOS_RUNS) / label;
    // A folder that already exists is no error, and files of an earlier run stay in it.
    std::filesystem::create_directories(dir);
    return dir.string();
}

DosRun run_in_dosbox(const std::string& program, const std::string& label,
                     const std::vector<std::string>& options) {
    // popen hands the line to a shell, so each part is quoted: "EXITCHK > FIRST.TXT" arrives as
    // one argument and redirects nothing here.
    std::string command = quoted(KVT_DOS_RUN) + " --dir " + quoted(run_folder(label));
    for (const std::string& option : options) command += " " + quoted(option);
    command += " " + quoted(std::string(KVT_DOS_PROGRAMS) + "/" + program);
    DosRun run;
    FILE* pipe = popen(command.c_str(), "r");
    // Without a pipe the result keeps its defaults: empty output and exit code -1.
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // Reading to the end first keeps the child from blocking on a full pipe; a child ended by a
    // signal gives -1.
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> entry_options(Entry entry) {
    switch (entry) {
        case Entry::vcpi:
            return {"--ems", "on", "--set", "KVTDOS=VCPI"};
        case Entry::dpmi:
            return dpmi_client_options("DPMIHOST");
        case Entry::raw:
            break;
    }
    return {};
}

std::vector<std::string> dpmi_client_options(const std::string& host_command) {
    return {"--file",   std::string(KVT_DOS_PROGRAMS) + "/DPMIHOST.COM",
            "--before", host_command,
            "--set",    "KVTDOS=DPMI"};
}

// The empty name for raw lets callers append it to a label: "kit_play" stays as it is, dpmi gives
// "kit_playdpmi".
std::string entry_name(Entry entry) {
    switch (entry) {
        case Entry::vcpi:
            return "vcpi";
        case Entry::dpmi:
            return "dpmi";
        case Entry::raw:
            break;
    }
    return "";
}

void PrintTo(Entry entry, std::ostream* os) {
    *os << (entry == Entry::raw ? "raw switch" : entry_name(entry));
}

}  // namespace kvt::test
