// exit_paths_test.cpp - every way out of a playing program leaves the PC silent and working:
// EXITCHK.EXE plays the demo tune and leaves by one way, then PROBE.COM, a plain real-mode
// program, reports in the same DOSBox session what it found. Its report must be the one of
// a session in which no program ran before it.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dos/dosbox_run.h"

namespace kvt::test {
namespace {

struct ExitCase {
    const char* way;
    const char* first_output;  // the start of what EXITCHK.EXE printed
    bool fault;                // an exception, whose report goes on with the code selector
};

const ExitCase kExitCases[] = {
    {"normal", "", false},
    {"program", "\r\nprocessor exception 06 (error code 00000000) at ", true},
    {"irq_before", "\r\nprocessor exception 06 (error code 00000000) at ", true},
    {"irq_after", "\r\nprocessor exception 06 (error code 00000000) at ", true},
    {"hook_fault", "\r\nprocessor exception 06 (error code 00000000) at ", true},
    {"break", "break ignored, critical error failed\r\n", false},
};

struct ExitRun {
    ExitCase exit;
    Entry entry;
};

void PrintTo(const ExitRun& r, std::ostream* os) {
    *os << r.exit.way << (r.entry == Entry::raw ? "" : " through " + entry_name(r.entry));
}

// PROBE.COM's report after `first` (an EXITCHK.EXE run, or nothing), with a key after 2 s
// put into the BIOS buffer by KEYAFTER.COM.
std::string probe_after(const std::string& label, Entry entry,
                        const std::vector<std::string>& first) {
    std::vector<std::string> options = entry_options(entry);
    options.insert(options.end(),
                   {"--timeout", "30", "--file", std::string(KVT_DOS_PROGRAMS) + "/EXITCHK.EXE"});
    options.insert(options.end(), first.begin(), first.end());
#ifdef KVT_DOS_KEYBOARD
    // Before the probe, DOS's pause waits for Enter typed on the keyboard, which must get
    // through IRQ 1 and the BIOS: a keyboard left dead times the run out.
    options.push_back("--keyboard");
#endif
    for (const char* o : {"--args", "240 w", "--key", "20"}) options.push_back(o);
    const DosRun run = run_in_dosbox("PROBE.COM", label, options);
    EXPECT_EQ(run.exitCode, 0) << label;
    return run.output;
}

// The report's machine state: everything but the last line, whose tick count may differ by
// one between two runs.
std::string machine_state(const std::string& report) {
    const size_t last = report.rfind("key ");
    return last == std::string::npos ? report : report.substr(0, last);
}

void expect_clock_keyboard_and_timer(const std::string& report) {
    unsigned ticks = 0, timer_max = 0;
    ASSERT_EQ(std::sscanf(report.c_str() + report.rfind("key "), "key yes ticks %x timer max %x",
                          &ticks, &timer_max),
              2)
        << report;
    EXPECT_GE(ticks, 30u);  // 2 s of the BIOS clock at 18.2 ticks a second
    EXPECT_LE(ticks, 45u);
    EXPECT_GE(timer_max, 0xF000u);  // the timer counts from 65,536 again
}

// What EXITCHK.EXE printed in the run `label`.
std::string first_output(const std::string& label) {
    FILE* first = std::fopen((run_folder(label) + "/FIRST.TXT").c_str(), "rb");
    if (first == nullptr) return "(no FIRST.TXT)";
    char buffer[512];
    const size_t n = std::fread(buffer, 1, sizeof buffer, first);
    std::fclose(first);
    return std::string(buffer, n);
}

class ExitPath : public testing::TestWithParam<ExitRun> {};

// Vectors, controller masks, nothing in service, the free memory and the card's voices as
// in a fresh session; the clock runs, a key arrives and the timer is at its standard rate.
TEST_P(ExitPath, LeavesThePcSilentAndWorking) {
    const ExitCase& c = GetParam().exit;
    const Entry entry = GetParam().entry;
    const std::string label =
        std::string("exit_") + c.way + (entry == Entry::raw ? "" : "_" + entry_name(entry));
    // The variable goes again before the probe, whose environment, and so the free memory,
    // must be the baseline's.
    const std::string report = probe_after(label, entry,
                                           {"--set", std::string("EXIT=") + c.way, "--before",
                                            "EXITCHK > FIRST.TXT", "--set", "EXIT="});
    // A session of its own: tests run side by side, each in its own folders.
    const std::string baseline = probe_after(label + "_baseline", entry, {});
    expect_clock_keyboard_and_timer(baseline);
    EXPECT_NE(baseline.find("voices running 00 sounding 00\r\n"), std::string::npos) << baseline;
    EXPECT_EQ(machine_state(report), machine_state(baseline));
    expect_clock_keyboard_and_timer(report);

    const std::string printed = first_output(label);
    // The stub's own GDT has the program's code at 0008; a DPMI host hands out its own.
    std::string expected = c.first_output;
    if (c.fault && entry != Entry::dpmi) expected += "0008:";
    EXPECT_EQ(printed.substr(0, expected.size()), expected) << printed;
    // The stand-in DPMI host names each vector or handler the program left set.
    EXPECT_EQ(printed.find("DPMIHOST:"), std::string::npos) << printed;
}

// A program that a DPMI host refuses after the stub hooked INT 1Bh, 23h and 24h (HOSTSTUB.COM
// answers as a host and refuses the switch) leaves the machine as it found it.
TEST(ExitRefused, ByTheDpmiHostLeavesThePcAsItWas) {
    const std::vector<std::string> host = {
        "--file", std::string(KVT_DOS_PROGRAMS) + "/HOSTSTUB.COM", "--before", "HOSTSTUB D"};
    std::vector<std::string> first = host;
    first.insert(first.end(),
                 {"--set", "KVTDOS=DPMI", "--before", "EXITCHK > FIRST.TXT", "--set", "KVTDOS="});
    const std::string report = probe_after("exit_refused_dpmi", Entry::raw, first);
    const std::string baseline = probe_after("exit_refused_dpmi_baseline", Entry::raw, host);
    EXPECT_EQ(machine_state(report), machine_state(baseline));
    expect_clock_keyboard_and_timer(report);
    EXPECT_EQ(first_output("exit_refused_dpmi"),
              "This program cannot use this DPMI host: it refused the switch to protected "
              "mode.\r\n");
}

std::vector<ExitRun> all_runs() {
    std::vector<ExitRun> runs;
    for (Entry entry : {Entry::raw, Entry::vcpi, Entry::dpmi}) {
        for (const ExitCase& c : kExitCases) runs.push_back({c, entry});
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitPath, testing::ValuesIn(all_runs()),
                         [](const testing::TestParamInfo<ExitRun>& param_info) {
                             const Entry entry = param_info.param.entry;
                             return std::string(param_info.param.exit.way) +
                                    (entry == Entry::raw ? "" : "_through_" + entry_name(entry));
                         });

}  // namespace
}  // namespace kvt::test
