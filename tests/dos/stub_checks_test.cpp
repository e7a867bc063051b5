// stub_checks_test.cpp - the extender stub's services, each checked in DOSBox by STUBCHK.EXE.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dos/dosbox_run.h"

namespace kvt::test {
namespace {

struct StubCase {
    const char* check;
    const char* cpu;
    int exitCode;
    const char* expected;  // the whole output, byte for byte
};

// Exceptions name the vector, the error code and where the program stood; the addresses
// depend on the build, so only the text up to "at" is pinned.
const StubCase kStubCases[] = {
    {"realmode", "auto", 0, "memory 640 KiB\r\nkey buffer empty yes\r\ndos 5.0\r\n"},
    // memcmp compares unsigned bytes, so 0xFF is more than 'c'.
    {"memory", "auto", 0, "0101234589\r\n2345676789\r\n2------789\r\nless same more\r\n"},
    {"invalid", "auto", 255, "\r\nprocessor exception 06 (error code 00000000) at 0008:"},
    {"protection", "auto", 255, "\r\nprocessor exception 0D (error code 00001234) at 0008:"},
    {"invalid", "386", 255, "\r\nprocessor exception 06 (error code 00000000) at 0008:"},
    {"invalid", "486_slow", 255, "\r\nprocessor exception 06 (error code 00000000) at 0008:"},
    // "vcpi": through DOSBox's VCPI server instead of the raw switch.
    {"realmode", "vcpi", 0, "memory 640 KiB\r\nkey buffer empty yes\r\ndos 5.0\r\n"},
    {"invalid", "vcpi", 255, "\r\nprocessor exception 06 (error code 00000000) at 0008:"},
    {"protection", "vcpi", 255, "\r\nprocessor exception 0D (error code 00001234) at 0008:"},
    // "dpmi": as the client of the stand-in DPMI host, whose selectors the report names.
    {"realmode", "dpmi", 0, "memory 640 KiB\r\nkey buffer empty yes\r\ndos 5.0\r\n"},
    {"memory", "dpmi", 0, "0101234589\r\n2345676789\r\n2------789\r\nless same more\r\n"},
    {"invalid", "dpmi", 255, "\r\nprocessor exception 06 (error code 00000000) at "},
    {"protection", "dpmi", 255, "\r\nprocessor exception 0D (error code 00001234) at "},
};

// dos/run.sh's options for a CPU type, or for "vcpi" and "dpmi"; "dpmi_moved": a DPMI host
// that gives its client the IRQs at vectors 50h..5Fh.
std::vector<std::string> cpu_options(const std::string& cpu) {
    if (cpu == "vcpi") return entry_options(Entry::vcpi);
    if (cpu == "dpmi") return entry_options(Entry::dpmi);
    if (cpu == "dpmi_moved") return dpmi_client_options("DPMIHOST P");
    return {"--cpu", cpu};
}

void PrintTo(const StubCase& c, std::ostream* os) {
    *os << c.check << " on " << c.cpu;
}

class StubCheck : public testing::TestWithParam<StubCase> {};

TEST_P(StubCheck, ReportsWhatTheServiceDid) {
    const StubCase& c = GetParam();
    std::vector<std::string> options = cpu_options(c.cpu);
    options.insert(options.end(), {"--set", std::string("CHECK=") + c.check});
    const DosRun run =
        run_in_dosbox("STUBCHK.EXE", std::string("stub_") + c.check + "_" + c.cpu, options);
    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::string expected = c.expected;
    if (c.exitCode == 0) {
        EXPECT_EQ(run.output, expected);
    } else {
        EXPECT_EQ(run.output.substr(0, expected.size()), expected);
        EXPECT_NE(run.output.find(", program stopped\r\n"), std::string::npos) << run.output;
        // The stand-in DPMI host names each vector or handler the program left set.
        EXPECT_EQ(run.output.find("DPMIHOST:"), std::string::npos) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Services, StubCheck, testing::ValuesIn(kStubCases),
                         [](const testing::TestParamInfo<StubCase>& param_info) {
                             return std::string(param_info.param.check) + "_" +
                                    param_info.param.cpu;
                         });

// The hosts of protected mode are found, against HOSTSTUB.COM, which answers as a VCPI server
// (V) and a DPMI host (D) would, against DOSBox's EMS driver, whose VCPI server is real, and
// against DPMIHOST.COM, a DPMI host that works on a processor in real mode. On a processor in
// real mode the raw switch runs the program unless KVTDOS=VCPI or KVTDOS=DPMI asks for that
// host; in virtual 8086 mode the VCPI server is taken before a DPMI host.
TEST(StubHosts, FindsTheHostsAndTakesVcpiInVirtual8086Mode) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* expected;
        int exitCode = 0;
    };
    const std::string standin = std::string(KVT_DOS_PROGRAMS) + "/HOSTSTUB.COM";
    const std::string dpmi_host = std::string(KVT_DOS_PROGRAMS) + "/DPMIHOST.COM";
    const Case cases[] = {
        {"none", {}, "vcpi no dpmi no, raw switch\r\n"},
        {"vcpi", {"--file", standin, "--before", "HOSTSTUB V"}, "vcpi yes dpmi no, raw switch\r\n"},
        {"dpmi", {"--file", standin, "--before", "HOSTSTUB D"}, "vcpi no dpmi yes, raw switch\r\n"},
        {"both",
         {"--file", standin, "--before", "HOSTSTUB VD"},
         "vcpi yes dpmi yes, raw switch\r\n"},
        {"dosbox_ems", {"--ems", "on"}, "vcpi yes dpmi no, raw switch\r\n"},
        {"dosbox_ems_forced",
         {"--ems", "on", "--set", "KVTDOS=VCPI"},
         "vcpi yes dpmi no, through vcpi\r\n"},
        // A program that ran through DOSBox's VCPI server leaves the processor in virtual 8086
        // mode, as EMM386 does from the start: the next one takes the server unasked.
        {"virtual_8086_mode",
         {"--ems", "on", "--set", "KVTDOS=VCPI", "--before", "STUBCHK.EXE > FIRST.TXT", "--set",
          "KVTDOS="},
         "vcpi yes dpmi no, through vcpi\r\n"},
        {"virtual_8086_mode_vcpi_before_dpmi",
         {"--ems", "on", "--set", "KVTDOS=VCPI", "--before", "STUBCHK.EXE > FIRST.TXT", "--set",
          "KVTDOS=", "--file", dpmi_host, "--before", "DPMIHOST"},
         "vcpi yes dpmi yes, through vcpi\r\n"},
        {"dpmi_host",
         {"--file", dpmi_host, "--before", "DPMIHOST"},
         "vcpi no dpmi yes, raw switch\r\n"},
        {"dpmi_host_forced", dpmi_client_options("DPMIHOST"), "vcpi no dpmi yes, through dpmi\r\n"},
        {"dpmi_host_of_16_bit_programs", dpmi_client_options("DPMIHOST 1"),
         "This program cannot use this DPMI host: it does not run 32-bit programs.\r\n", 1},
        {"dpmi_host_asking_too_much_memory", dpmi_client_options("DPMIHOST M"),
         "This program needs more conventional memory for the DPMI host.\r\n", 1},
        {"dpmi_host_without_descriptors", dpmi_client_options("DPMIHOST N"),
         "This program cannot use this DPMI host: it gave no descriptors.\r\n", 1},
        {"dpmi_host_refusing_the_switch",
         {"--file", standin, "--before", "HOSTSTUB D", "--set", "KVTDOS=DPMI"},
         "This program cannot use this DPMI host: it refused the switch to protected mode.\r\n",
         1},
        // A server that does not report the interrupt controllers at 08h and 70h is refused,
        // with the vectors put back.
        {"vcpi_moved_controllers",
         {"--file", standin, "--before", "HOSTSTUB M", "--set", "KVTDOS=VCPI"},
         "This program cannot use this VCPI server: it does not report the interrupt "
         "controllers at vectors 08h and 70h.\r\n",
         1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--set", "CHECK=hosts"});
        const DosRun run =
            run_in_dosbox("STUBCHK.EXE", std::string("stub_hosts_") + c.name, options);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(run.output, c.expected) << c.name;
    }
}

// The program sees the DOS environment through the offset at byte 8 of its data segment.
TEST(StubEnvironment, ProgramSeesTheDosEnvironment) {
    const DosRun with_card = run_in_dosbox("STUBCHK.EXE", "stub_env_gus", {"--set", "CHECK=env"});
    EXPECT_EQ(with_card.exitCode, 0);
    EXPECT_NE(with_card.output.find("\r\nULTRASND=240,3,3,5,5\r\n"), std::string::npos)
        << with_card.output;
    EXPECT_NE(with_card.output.find("\r\nCHECK=env\r\n"), std::string::npos);

    const DosRun without =
        run_in_dosbox("STUBCHK.EXE", "stub_env_nogus", {"--gus", "off", "--set", "CHECK=env"});
    EXPECT_EQ(without.exitCode, 0);
    EXPECT_EQ(without.output.find("ULTRASND="), std::string::npos) << without.output;

    std::vector<std::string> options = entry_options(Entry::dpmi);
    options.insert(options.end(), {"--set", "CHECK=env"});
    const DosRun client = run_in_dosbox("STUBCHK.EXE", "stub_env_dpmi", options);
    EXPECT_EQ(client.exitCode, 0);
    EXPECT_NE(client.output.find("\r\nULTRASND=240,3,3,5,5\r\n"), std::string::npos)
        << client.output;
}

// An own IRQ 0 handler keeps receiving the timer while the program waits in the BIOS key
// service in real mode (or virtual 8086 mode, through the VCPI server; or under a DPMI host,
// which carries the IRQ up itself, also to the vectors where it put the IRQs), and chaining to
// the default handler keeps the BIOS clock: every interrupt the handler counted reached the
// BIOS.
TEST(StubTimer, InterruptsReachTheHandlerDuringTheRealModeKeyWait) {
    for (const char* cpu : {"auto", "386", "vcpi", "dpmi", "dpmi_moved"}) {
        std::vector<std::string> options = cpu_options(cpu);
        options.insert(options.end(), {"--key", "20", "--set", "CHECK=timer"});
        const DosRun run = run_in_dosbox("STUBCHK.EXE", std::string("stub_timer_") + cpu, options);
        ASSERT_EQ(run.exitCode, 0) << cpu << ": " << run.output;
        unsigned total = 0, during_wait = 0, bios_ticks = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str(), "interrupts %u during key wait %u bios ticks %u",
                              &total, &during_wait, &bios_ticks),
                  3)
            << run.output;
        // About 2 s of key wait at 18.2 interrupts a second.
        EXPECT_GE(during_wait, 25u) << cpu;
        EXPECT_LE(during_wait, 45u) << cpu;
        EXPECT_NEAR(static_cast<double>(bios_ticks), static_cast<double>(total), 1.0) << cpu;
    }
}

// The 64-bit division helpers against the host's own arithmetic, on cases that take the
// one-instruction path, the bit-by-bit path, negative dividends and a 64-bit divisor.
TEST(StubRuntime, SixtyFourBitDivisionMatchesTheHost) {
    struct Case {
        uint64_t n, d;
    };
    const Case cases[] = {
        {100, 7},
        {0xFFFFFFFFFFFFFFFFull, 3},
        {0x123456789ABCDEF0ull, 0x100000001ull},
        {0x8000000000000000ull, 0xFFFFFFFFull},
        {5, 0x100000000ull},
    };
    std::string expected;
    for (const Case& c : cases) {
        const int64_t sn = -static_cast<int64_t>(c.n >> 1);
        const int64_t sd = static_cast<int64_t>(c.d);
        char text[80];
        std::snprintf(text, sizeof text,
                      "%016" PRIX64 " %016" PRIX64 " %016" PRIX64 " %016" PRIX64 "\r\n", c.n / c.d,
                      c.n % c.d, static_cast<uint64_t>(sn / sd), static_cast<uint64_t>(sn % sd));
        expected += text;
    }
    const DosRun run = run_in_dosbox("STUBCHK.EXE", "stub_divide", {"--set", "CHECK=divide"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, expected);
}

}  // namespace
}  // namespace kvt::test

namespace kvt::test {
namespace {

// Each way out (a normal exit, an exception) puts the interrupt vectors, the controller's
// masks and the timer back: a second program in the same DOSBox run, which hooks IRQ 0 and
// chains to what it finds, still counts as many interrupts as the BIOS clock sees. With a
// vector left pointing into the first program's freed memory it would hang.
TEST(StubExit, LeavesTheMachineAsItFoundIt) {
    for (const char* first : {"realmode", "invalid"}) {
        const DosRun run =
            run_in_dosbox("STUBCHK.EXE", std::string("stub_after_") + first,
                          {"--timeout", "20", "--set", std::string("CHECK=") + first, "--before",
                           "STUBCHK.EXE > FIRST.TXT", "--set", "CHECK=timer", "--key", "20"});
        ASSERT_EQ(run.exitCode, 0) << "after " << first << ": " << run.output;
        unsigned total = 0, during_wait = 0, bios_ticks = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str(), "interrupts %u during key wait %u bios ticks %u",
                              &total, &during_wait, &bios_ticks),
                  3)
            << run.output;
        EXPECT_GE(during_wait, 25u) << "after " << first;
        EXPECT_NEAR(static_cast<double>(bios_ticks), static_cast<double>(total), 1.0)
            << "after " << first;
    }
}

}  // namespace
}  // namespace kvt::test
