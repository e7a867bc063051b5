// main.cpp - kvt, the song tool: convert, play, render, trace and inspect songs.
//
// Exit status: 0 success, 1 bad input (a song or an output file), 2 bad usage.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "songtool/cli.h"
#include "songtool/commands.h"

namespace {

using kvt::tool::Args;

// Picks the subcommand named by the first argument, runs it with the arguments after that name,
// and turns its result or exception into the exit status. One table drives both the dispatch and
// the command list in the usage text, so a new entry there appears in both. Help and version
// requests are answered before the table is searched.
struct Subcommand {
    const char* name;
    const char* summary;
    int (*run)(const Args&);
};

const Subcommand kSubcommands[] = {
    {"convert", "convert an XM module into a KVT image", kvt::tool::run_convert},
    {"play", "play songs through the sound device, with a status line and keys",
     kvt::tool::run_play},
    {"render", "render songs to WAV or FLAC files", kvt::tool::run_render},
    {"trace", "print what the player computes, tick by tick, or its port accesses",
     kvt::tool::run_trace},
    {"info", "show what a song holds", kvt::tool::run_info},
};

// The caller picks the stream: stdout when help was asked for, stderr when it follows a usage
// error.
void print_usage(std::FILE* to) {
    std::fputs(
        "usage: kvt COMMAND [options] SONG ...\n"
        "The song tool of the KVT player for the Gravis UltraSound.\n\ncommands:\n",
        to);
    // Names are padded to 8 columns so the summaries line up; a longer name would push its summary
    // out of line.
    for (const Subcommand& s : kSubcommands) std::fprintf(to, "  %-8s %s\n", s.name, s.summary);
    std::fputs(
        "\n'kvt COMMAND --help' describes a command's options.\n"
        "  --version   the program's version\n"
        "  -h, --help  this text\n"
        "Exit status: 0 success, 1 bad input, 2 bad usage.\n",
        to);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print_usage(stderr);
        return kvt::tool::kExitBadUsage;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        print_usage(stdout);
        return kvt::tool::kExitOk;
    }
    if (first == "--version" || first == "-V") {
        std::printf("kvt %s\n", KVT_VERSION);
        return kvt::tool::kExitOk;
    }
    for (const Subcommand& s : kSubcommands) {
        if (first != s.name) continue;
        // With no arguments after the name, argc is 2 and the range is empty.
        const Args args(argv + 2, argv + argc);
        try {
            return s.run(args);
        } catch (const kvt::tool::UsageError& e) {
            std::fprintf(stderr, "kvt %s: %s\n(see 'kvt %s --help')\n", s.name, e.what(), s.name);
            return kvt::tool::kExitBadUsage;
        } catch (const kvt::tool::InputError& e) {
            std::fprintf(stderr, "kvt %s: %s\n", s.name, e.what());
            return kvt::tool::kExitBadInput;
        } catch (const std::exception& e) {
            // Other standard exceptions, such as a failed allocation, also end with status 1. This
            // handler stays last because the first one that matches is taken.
            std::fprintf(stderr, "kvt %s: %s\n", s.name, e.what());
            return kvt::tool::kExitBadInput;
        }
    }
    // Reached only when no name matched, since a matching entry returns from inside the loop.
    std::fprintf(stderr, "kvt: unknown command '%s'\n", first.c_str());
    print_usage(stderr);
    return kvt::tool::kExitBadUsage;
}
