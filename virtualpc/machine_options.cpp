// machine_options.cpp - the machine's command-line options.
#include "virtualpc/machine_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kvt {

namespace {

// The text is read as hex with or without the 0x prefix, and port is written only on success.
bool parse_port(const std::string& text, uint16_t& port) {
    std::string digits = text;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits = digits.substr(2);
    // The length is checked after the prefix is removed, so 0x220 passes but 0220 does not. Three
    // digits also rule out overflow.
    if (digits.empty() || digits.size() > 3) return false;
    char* end = nullptr;
    // strtoul accepts leading spaces and a sign, but within three characters these leave too few
    // digits to reach 0x210, and a negative number wraps far above 0x260. The low digit must be
    // zero: 220 passes, 225 does not.
    const unsigned long v = std::strtoul(digits.c_str(), &end, 16);
    // The card's jumpers offer 0x210 .. 0x260.
    if (*end != '\0' || v < 0x210 || v > 0x260 || (v & 0xF) != 0) return false;
    port = static_cast<uint16_t>(v);
    return true;
}

// Unlike parse_port, this may write value even when it fails, so callers pass a local variable.
bool parse_number(const std::string& text, double& value) {
    // strtod on an empty text would stop at its end at once and look like a valid 0.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so a stale value would refuse a
    // good number.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as 44100Hz. The finite check is needed because
    // strtod also accepts inf and nan.
    return *end == '\0' && errno == 0 && std::isfinite(value);
}

}  // namespace

// Options are stored as they are met, so a later one overrides an earlier one, and on Error those
// before the bad argument have already been applied. Help returns at once, leaving the arguments
// after it unchecked.
OptionsResult parse_machine_options(int argc, char** argv, VirtualPcOptions& options,
                                    std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Only long options are split, and at the first equals sign: --output=a=b.wav gives the
        // value a=b.wav, while -o=x stays whole and is unknown.
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
        }
        // A value attached with an equals sign is used first. Otherwise the next argument is
        // consumed by advancing i, so the loop does not read it as an option, even when it begins
        // with a dash.
        auto take = [&](const char* what) {
            if (hasValue) return true;
            if (i + 1 >= argc) {
                error = arg + " needs " + what;
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") return OptionsResult::Help;
        if (arg == "--no-card") {
            options.card = false;
        } else if (arg == "--card-port") {
            if (!take("a port")) return OptionsResult::Error;
            if (!parse_port(value, options.cardPort)) {
                error =
                    "--card-port " + value + ": not a card port (hex, 210 .. 260 in steps of 10)";
                return OptionsResult::Error;
            }
        } else if (arg == "--output" || arg == "-o") {
            if (!take("a file name")) return OptionsResult::Error;
            // An empty value gets past take(), as in --output= with nothing after it, so it is
            // refused here.
            if (value.empty()) {
                error = arg + " needs a file name";
                return OptionsResult::Error;
            }
            options.sound = SoundOut::File;
            options.outputPath = value;
        } else if (arg == "--no-sound") {
            options.sound = SoundOut::None;
        } else if (arg == "--rate") {
            double hz = 0;
            if (!take("a sample rate")) return OptionsResult::Error;
            // The limits are tested before the conversion to uint32_t, which is therefore exact.
            // 44.1e3 is accepted as 44100, but 44100.5 is not whole and is refused.
            if (!parse_number(value, hz) || hz < 8000 || hz > 192000 || hz != std::floor(hz)) {
                error = "--rate " + value + ": not a sample rate (whole Hz, 8000 .. 192000)";
                return OptionsResult::Error;
            }
            options.sampleRate = static_cast<uint32_t>(hz);
        } else if (arg == "--key-after") {
            double s = 0;
            if (!take("a number of seconds")) return OptionsResult::Error;
            // Fractions are allowed here, and so is 0; the upper limit is one day.
            if (!parse_number(value, s) || s < 0 || s > 86400) {
                error = "--key-after " + value + ": not a number of seconds (0 .. 86400)";
                return OptionsResult::Error;
            }
            options.keyAfterSeconds = s;
        } else if (arg == "--real-time") {
            options.realTime = true;
        } else if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
        } else {
            // The message uses argv[i] because arg may have lost its value in the split above.
            error = "unknown option '" + std::string(argv[i]) + "'";
            return OptionsResult::Error;
        }
    }
    return OptionsResult::Run;
}

// The limits and defaults in this text are written out by hand. A change to the checks in
// parse_port or parse_machine_options, or to the defaults, which the parser does not set, has to
// be repeated here.
std::string machine_options_help(const std::string& program) {
    return "usage: " + program +
           " [machine options]\n"
           "Runs on the virtual PC: an emulated Gravis UltraSound, the PC timer, a console\n"
           "and a keyboard. The machine's options change the machine, not the program.\n"
           "\n"
           "  --no-card            a PC without the sound card\n"
           "  --card-port HEX      the card's base port (210 .. 260, default 220); the program's\n"
           "                       ULTRASND names it, also in place of an inherited one\n"
           "  -o, --output FILE    record the sound to FILE (.wav or .flac) instead of playing "
           "it;\n"
           "                       the machine runs as fast as it can\n"
           "                       (FILE is replaced once complete, keeping its permissions;\n"
           "                       a link is followed to its file; a file with other hard\n"
           "                       links, a directory, a FIFO or a device is refused)\n"
           "  --no-sound           no sound at all; the machine runs as fast as it can\n"
           "  --rate HZ            sample rate of the sound (default 44100)\n"
           "  --key-after SECONDS  a key wait ends after SECONDS of machine time, without reading\n"
           "                       the keyboard (for unattended recordings)\n"
           "  --real-time          keep machine time to the clock even without a sound device\n"
           "  -v, --verbose        say how the machine was set up where it differs from what\n"
           "                       the environment asked for\n"
           "  -h, --help           this text\n";
}

}  // namespace kvt
