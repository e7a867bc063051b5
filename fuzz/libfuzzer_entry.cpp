// libfuzzer_entry.cpp - the libFuzzer entry of one fuzz target; KVT_FUZZ_BODY names the body
// (a function of fuzz_bodies.h) when the target is compiled.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvt::fuzz::KVT_FUZZ_BODY({data, size});
    return 0;
}
