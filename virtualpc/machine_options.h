// machine_options.h - how the virtual PC is set up: in code, or from the command line of the
// program that runs on it.
#ifndef KVT_VIRTUALPC_MACHINE_OPTIONS_H
#define KVT_VIRTUALPC_MACHINE_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvt {

enum class SoundOut {
    Device,  // the sound device; without one, real time in silence
    File,    // a WAV or FLAC file (outputPath), as fast as the machine goes
    None,    // no sound, as fast as the machine goes
};

struct VirtualPcOptions {
    bool card = true;
    uint16_t cardPort = 0x220;  // at most 0xFEF0, so that both port ranges lie below 0x10000
    SoundOut sound = SoundOut::Device;
    std::string outputPath;     // for SoundOut::File
    uint64_t outputFrames = 0;  // the longest the file's sound can be, in frames (0: not known)
    uint32_t sampleRate = 44100;
    // When set, a key wait ends after this many seconds of virtual time, counted from the
    // moment it began, and standard input is not read for it: unattended, repeatable runs.
    std::optional<double> keyAfterSeconds;
    // The card's output level in decibels (0: as the card plays), set before the saturation
    // to 16 bits.
    double gainDb = 0;
    // Keeps virtual time to the wall clock even without a sound device.
    bool realTime = false;
    // The environment strings the program sees (NAME=value); unset: the process's own.
    std::optional<std::vector<std::string>> environment;
    // Where keys come from.
    int keyInput = 0;
    // The program's name in messages.
    std::string programName = "kvt";
    // Notes on how the machine was set up, on standard error.
    bool verbose = false;
};

enum class OptionsResult { Run, Help, Error };

// Parses the machine's options from argv[1..argc-1]: --no-card, --card-port HEX,
// --output FILE (-o FILE), --no-sound, --rate HZ, --key-after SECONDS, --real-time,
// --verbose (-v), --help (-h); "--name=value" works as well. Anything else is an error, with
// `error` saying what.
OptionsResult parse_machine_options(int argc, char** argv, VirtualPcOptions& options,
                                    std::string& error);

// The text --help prints: a usage line for `program` and one line per option.
std::string machine_options_help(const std::string& program);

}  // namespace kvt

#endif
