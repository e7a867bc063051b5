// cli.cpp - command-line parsing in the conventions of module players.
#include "songtool/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kvt::tool {

// Turns the argument strings of a subcommand into option values and positional arguments, then
// turns single values into checked numbers. parse_args works from the option table its caller
// passes in and files each value under the option's long name, whichever spelling was typed. The
// number parsers take the text found there and either return a value in range or throw UsageError,
// so a caller needs no checks of its own. No state is kept between calls.
std::optional<std::string> ParsedArgs::get(const std::string& name) const {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

ParsedArgs parse_args(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
    ParsedArgs out;
    auto find_long = [&](const std::string& name) -> const OptionSpec* {
        for (const OptionSpec& s : specs) {
            if (s.longName == name) return &s;
        }
        return nullptr;
    };
    auto find_short = [&](char c) -> const OptionSpec* {
        for (const OptionSpec& s : specs) {
            if (s.shortName == c) return &s;
        }
        return nullptr;
    };
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is shorter than two characters and so counts as a positional argument, as
        // does everything after "--".
        if (options_done || a.size() < 2 || a[0] != '-') {
            out.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        if (a[1] == '-') {
            std::string name = a.substr(2);
            std::optional<std::string> value;
            // Only the first "=" splits, so a value may hold more of them. "--name=" gives an
            // empty value, which still counts as given and does not draw on the next argument.
            if (const size_t eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            }
            const OptionSpec* spec = find_long(name);
            if (!spec) throw UsageError("unknown option --" + name);
            if (spec->takesValue && !value) {
                if (i + 1 >= args.size()) throw UsageError("option --" + name + " needs a value");
                // The next argument is taken as it stands, even when it starts with a dash, and
                // the loop then passes over it. A repeated option keeps its last value.
                value = args[++i];
            }
            if (!spec->takesValue && value)
                throw UsageError("option --" + name + " takes no value");
            out.values[spec->longName] = value.value_or("");
            continue;
        }
        for (size_t k = 1; k < a.size(); ++k) {
            const OptionSpec* spec = find_short(a[k]);
            if (!spec) throw UsageError(std::string("unknown option -") + a[k]);
            if (!spec->takesValue) {
                out.values[spec->longName] = "";
                continue;
            }
            // The rest of the word is the value: "-ofile" gives "file", and "-o=file" gives
            // "=file". In "-qo out" the flag q is stored first, then o finds nothing after it and
            // takes "out".
            std::string value = a.substr(k + 1);
            if (value.empty()) {
                if (i + 1 >= args.size())
                    throw UsageError(std::string("option -") + a[k] + " needs a value");
                value = args[++i];
            }
            out.values[spec->longName] = value;
            break;
        }
    }
    return out;
}

uint32_t parse_uint(const std::string& option, const std::string& text, uint32_t low,
                    uint32_t high) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // Empty text needs its own test because strtoull leaves end on the terminator there, as after
    // a good number. A minus sign is refused because strtoull would wrap it to a large positive
    // value; errno catches overflow.
    if (text.empty() || text[0] == '-' || *end != 0 || errno != 0 || v < low || v > high) {
        throw UsageError("option " + option + ": \"" + text + "\" is not a whole number within " +
                         std::to_string(low) + ".." + std::to_string(high));
    }
    return static_cast<uint32_t>(v);
}

double parse_seconds(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "nan" and "inf". A NaN would slip through both range comparisons, so
    // isfinite has to refuse it.
    if (text.empty() || *end != 0 || !std::isfinite(v) || v <= 0 || v > 36000) {
        throw UsageError("option " + option + ": \"" + text +
                         "\" is not a number of seconds above 0 and at most 36000");
    }
    return v;
}

uint32_t parse_card_memory(const std::string& text) {
    std::string t;
    // toupper is undefined for negative values, hence the cast to unsigned char first. Folding the
    // case lets "256k" match too.
    for (char c : text) t.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (t == "256K") return 256u << 10;
    if (t == "512K") return 512u << 10;
    if (t == "768K") return 768u << 10;
    if (t == "1M" || t == "1024K") return 1u << 20;
    throw UsageError("option --card-memory: \"" + text + "\" is not 256K, 512K, 768K or 1M");
}

}  // namespace kvt::tool
