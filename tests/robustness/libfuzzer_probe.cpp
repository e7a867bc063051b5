// libfuzzer_probe.cpp - compiled at configure time to see whether clang has libFuzzer.
#include <stddef.h>
#include <stdint.h>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) {
    return 0;
}
