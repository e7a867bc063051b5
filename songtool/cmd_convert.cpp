// cmd_convert.cpp - kvt convert SONG OUT.kvt
#include <cstdio>

#include "files/atomic_output.h"
#include "files/output_target.h"
#include "songtool/cli.h"
#include "songtool/commands.h"

namespace kvt::tool {
namespace {

// Loads a song, converting it where needed, and writes the resulting image to a .kvt file. The run
// goes from parsing through the output check and the load to the warnings and the write, and an
// exception at any step ends it before the later ones. The helpers between the usage text and
// run_convert are shared with the other song subcommands, so that they take the same conversion
// options and report warnings alike.
constexpr const char* kUsage =
    "usage: kvt convert [options] SONG OUT.kvt\n"
    "Converts an XM or MOD module into a KVT module image.\n"
    "  -o FILE              the output file (instead of OUT.kvt)\n"
    "  --card-memory SIZE   the card's memory: 256K, 512K, 768K or 1M (default 1M)\n"
    "  --fit                make a song that is too large fit the card: 16-bit samples\n"
    "                       to 8 bits first, then the longest samples at half rate\n"
    "  --clamp-loops        clamp a sample loop that runs past the sample's end\n"
    "                       (default: play that sample unlooped)\n"
    "  --no-mix-stereo      refuse stereo samples (default: mix them to mono)\n"
    "  --drop-channels      keep the first 32 channels of a wider song (default: refuse\n"
    "                       it when the channels past 32 hold events)\n"
    "  -q, --quiet          no warnings\n"
    "  -v, --verbose        every warning where it occurs, also of what cannot be heard,\n"
    "                       and what was written\n"
    "  -h, --help           this text\n";

}  // namespace

// Quiet wins over verbose and silences the fit steps as well as the warnings. All of it goes to
// stderr, which keeps stdout free for a subcommand's own output.
void report_loading(const LoadedSong& song, bool quiet, bool verbose) {
    if (quiet) return;
    for (const std::string& w :
         verbose ? xm::every_line(song.warnings) : xm::summary_lines(song.warnings))
        std::fprintf(stderr, "%s: warning: %s\n", song.path.c_str(), w.c_str());
    for (const std::string& s : song.steps)
        std::fprintf(stderr, "%s: fit: %s\n", song.path.c_str(), s.c_str());
}

// An option that was not given leaves the card memory at the default of ConvertOptions. Stereo
// mixing is on unless --no-mix-stereo is present, so that option wins over --mix-stereo in
// whatever order they come.
xm::ConvertOptions conversion_options(const ParsedArgs& args) {
    xm::ConvertOptions options;
    if (auto m = args.get("card-memory")) options.cardMemory = parse_card_memory(*m);
    options.fit = args.has("fit");
    options.clampLoops = args.has("clamp-loops");
    options.mixStereo = !args.has("no-mix-stereo");
    options.dropChannels = args.has("drop-channels");
    return options;
}

// The subcommand's own options stay in front. parse_args takes the first match, so an own entry
// would win over a shared one of the same name.
std::vector<OptionSpec> song_options(std::vector<OptionSpec> own) {
    own.insert(own.end(), {{"card-memory", 0, true},
                           {"fit", 0, false},
                           {"clamp-loops", 0, false},
                           {"mix-stereo", 0, false},
                           {"no-mix-stereo", 0, false},
                           {"drop-channels", 0, false},
                           {"quiet", 'q', false},
                           {"verbose", 'v', false},
                           {"help", 'h', false}});
    return own;
}

const char* const kOutputRules =
    "The output is replaced whole once it is complete, or left as it was: an existing file\n"
    "keeps its permissions; a symbolic link is followed and the file it leads to replaced;\n"
    "a file with other hard links, a read-only file, a directory, a FIFO or a device is\n"
    "refused.\n";

// The result refers into args, which must outlive it.
const std::string& the_song(const ParsedArgs& args) {
    if (args.positional.size() != 1)
        throw UsageError(args.positional.empty() ? "no song given" : "expected one song");
    return args.positional[0];
}

int run_convert(const Args& argv) {
    const ParsedArgs args = parse_args(argv, song_options({{"output", 'o', true}}));
    // Help is answered before the positional arguments are counted, so it works without a song. An
    // unknown option has already thrown by then.
    if (args.has("help")) {
        std::fputs(kUsage, stdout);
        std::fputs(kOutputRules, stdout);
        return kExitOk;
    }
    std::string out_path = args.get("output").value_or("");
    // With -o only the song is left as a positional argument; without it the output file must
    // follow the song. An empty -o value counts as no -o.
    const size_t wanted = out_path.empty() ? 2 : 1;
    if (args.positional.size() != wanted) {
        throw UsageError(args.positional.empty() ? "no song given"
                                                 : "expected one song and one output file");
    }
    if (out_path.empty()) out_path = args.positional[1];
    // The match is case-sensitive, so "song.KVT" is refused. The length test keeps the subtraction
    // from wrapping on short names.
    if (out_path.size() < 4 || out_path.substr(out_path.size() - 4) != ".kvt") {
        throw UsageError("the output file must end in .kvt: " + out_path);
    }
    // The output is checked before the song is loaded, so a refused target costs no conversion.
    files::check_output(out_path);
    const LoadedSong song = load_song(args.positional[0], conversion_options(args));
    report_loading(song, args.has("quiet"), args.has("verbose"));
    // Reached only with a complete image in memory: a song that fails to load throws above and
    // leaves the output untouched.
    files::write_file_atomically(out_path, song.image.data(), song.image.size());
    if (args.has("verbose")) {
        std::fprintf(stderr, "%s: %zu bytes written\n", out_path.c_str(), song.image.size());
    }
    return kExitOk;
}

}  // namespace kvt::tool
