// convert_xm_body.cpp - the fuzz body of the module converters: an input that does not start
// as an XM file goes to the MOD converter, as the song tool decides by the first bytes.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_bodies.h"
#include "mod/convert.h"
#include "mod/mod_reader.h"
#include "xm/convert.h"
#include "xm/xm_reader.h"

namespace kvt::fuzz {
namespace {

[[noreturn]] void breach(std::string_view what) {
    std::fprintf(stderr, "converter invariant broken: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

// The converter checks its own output with the validator, on the card of the options, and
// reports a refusal as an error that starts like this: for an input that the converter took
// on, that is its own fault, not the file's. Its check is the target's invariant, so the image
// is not validated a second time here.
constexpr std::string_view kOwnFault = "the converted image breaks a rule of the format";

}  // namespace

bool convert_xm(std::span<const uint8_t> input) {
    const std::vector<uint8_t> file(input.begin(), input.end());
    // The options follow the file's length, so that the fuzzer reaches each combination: the
    // default card, and a small card with every way of making a song fit.
    xm::ConvertOptions options;
    if (file.size() % 2 == 1) {
        options.cardMemory = 256u << 10;
        options.fit = true;
        options.clampLoops = true;
        options.mixStereo = true;
    }
    try {
        if (xm::looks_like_xm(file)) {
            xm::convert_xm(file, options);
        } else if (mod::looks_like_mod(file)) {
            mod::convert_mod(file, options);
        } else {
            return false;
        }
    } catch (const xm::Error& e) {
        if (std::string_view(e.what()).starts_with(kOwnFault)) breach(e.what());
        return false;
    }
    return true;
}

}  // namespace kvt::fuzz
