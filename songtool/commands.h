// commands.h - the subcommands of kvt. Each takes the arguments after its name and gives the
// exit status; it throws UsageError or InputError for the main program to report.
#ifndef KVT_SONGTOOL_COMMANDS_H
#define KVT_SONGTOOL_COMMANDS_H

#include <string>
#include <vector>

#include "songtool/cli.h"
#include "songtool/song_file.h"

namespace kvt::tool {

using Args = std::vector<std::string>;

int run_convert(const Args& args);
int run_info(const Args& args);
int run_render(const Args& args);
int run_trace(const Args& args);
int run_play(const Args& args);

// Prints the warnings and fit steps of a loaded song on standard error, each line starting
// with the file's name; nothing when quiet. The warnings are what changes what is heard, one
// line per kind; verbose lists every occurrence, also of what cannot be heard.
void report_loading(const LoadedSong& song, bool quiet, bool verbose = false);

// The conversion options of --card-memory, --fit, --clamp-loops, --no-mix-stereo (and the
// accepted --mix-stereo, which is the default) and --drop-channels.
xm::ConvertOptions conversion_options(const ParsedArgs& args);

// A command's own options followed by those of every command that reads a song: the
// conversion options, -q, -v and --help.
std::vector<OptionSpec> song_options(std::vector<OptionSpec> own);

// What --help says of an output file: how it replaces what is there, and what it refuses.
extern const char* const kOutputRules;

// The one song a command takes; UsageError when none or more than one is given.
const std::string& the_song(const ParsedArgs& args);

}  // namespace kvt::tool

#endif
