// cli.h - command-line parsing and the errors that decide the exit status.
#ifndef KVT_SONGTOOL_CLI_H
#define KVT_SONGTOOL_CLI_H

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvt::tool {

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitBadUsage = 2;

// The command line is wrong (exit 2). The message is printed with the subcommand's usage line.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A song or an output file is wrong (exit 1). The message names the file.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    std::string longName;  // without the dashes
    char shortName = 0;    // 0 = none
    bool takesValue = false;
};

struct ParsedArgs {
    std::map<std::string, std::string> values;  // by long name; flags hold ""
    std::vector<std::string> positional;

    bool has(const std::string& name) const { return values.count(name) != 0; }
    std::optional<std::string> get(const std::string& name) const;
};

// Parses "--name value", "--name=value", "-x value", "-xvalue" and bundled flags ("-qv");
// "--" ends the options. Throws UsageError for an unknown option or a missing value.
ParsedArgs parse_args(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

// Number options; each throws UsageError naming the option when the text is no such number.
uint32_t parse_uint(const std::string& option, const std::string& text, uint32_t low,
                    uint32_t high);
double parse_seconds(const std::string& option, const std::string& text);
// A gain in decibels, -60..+40.
double parse_decibels(const std::string& option, const std::string& text);
// 256K, 512K, 768K or 1M (also 1024K), as bytes.
uint32_t parse_card_memory(const std::string& text);

}  // namespace kvt::tool

#endif
