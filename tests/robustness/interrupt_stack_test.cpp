// interrupt_stack_test.cpp - the tick fits the work area's 1 KiB interrupt stack on i386.
//
// On the hosted builds the tick runs on the program's own stack, so no run there can overrun
// the region; scripts/interrupt-stack.py adds up the i386 build's own stack frames along the
// deepest chain a tick can take, plus one nested timer interrupt, and fails when the sum does
// not fit.
#include <gtest/gtest.h>

#include "tests/robustness/child_process.h"

namespace kvt::test {
namespace {

TEST(InterruptStack, TheDeepestTickFitsTheRegionOnI386) {
    const ChildResult r = run_child({"/usr/bin/env", "python3", KVT_INTERRUPT_STACK_SCRIPT,
                                     KVT_CXX_COMPILER, KVT_SOURCE_DIR, "1024"});
    if (r.exitCode == 2) GTEST_SKIP() << "no i386 compile here: " << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::printf("%s", r.out.c_str());
}

}  // namespace
}  // namespace kvt::test
