// dosbox_run.h - runs a DOS program in DOSBox through dos/run.sh, for the tests.
#ifndef KVT_TESTS_DOS_DOSBOX_RUN_H
#define KVT_TESTS_DOS_DOSBOX_RUN_H

#include <ostream>
#include <string>
#include <vector>

namespace kvt::test {

struct DosRun {
    std::string output;  // the program's standard output, byte for byte
    int exitCode = -1;   // the program's exit code; 124/125: DOSBox timed out or failed
};

// Runs PROGRAM (a file name in the DOS build's folder) with dos/run.sh's options, in a
// folder of its own named after `label`, in the build tree.
DosRun run_in_dosbox(const std::string& program, const std::string& label,
                     const std::vector<std::string>& options);

// A path in that folder, for files a run leaves (recordings).
std::string run_folder(const std::string& label);

// How a program enters protected mode: the raw switch, through DOSBox's VCPI server, or as
// the client of DPMIHOST.COM, the stand-in DPMI host loaded before it.
enum class Entry { raw, vcpi, dpmi };

// dos/run.sh's options that make a run take that way, and a name for it ("" for raw).
std::vector<std::string> entry_options(Entry entry);
std::string entry_name(Entry entry);
void PrintTo(Entry entry, std::ostream* os);

// The options of a run as the client of DPMIHOST.COM started by `host_command` (with options).
std::vector<std::string> dpmi_client_options(const std::string& host_command);

}  // namespace kvt::test

#endif
