// warnings.h - what a conversion tells the user: where the image plays differently from the
// tracker, one entry per occurrence, folded into one line per kind for the summary.
#ifndef KVT_XM_WARNINGS_H
#define KVT_XM_WARNINGS_H

#include <cstdint>
#include <string>
#include <vector>

namespace kvt::xm {

struct Warning {
    // A whole sentence is a kind of its own, heard, found once.
    Warning(std::string kind_text, std::string where_text = "", bool is_heard = true,
            uint32_t times = 1)
        : kind(std::move(kind_text)), where(std::move(where_text)), count(times), heard(is_heard) {}
    Warning(const char* kind_text) : Warning(std::string(kind_text)) {}

    std::string kind;   // the same words for every occurrence of the kind
    std::string where;  // this occurrence ("ins 3 smp 1 (loop end 110 of 100 values)"), or ""
    uint32_t count;     // occurrences this entry stands for (cells of a pattern, notes played)
    // False for what changes nothing a listener hears against the tracker (an instrument no
    // pattern plays, a rule the tracker applies alike): listed only on request.
    bool heard;

    // "where: kind", with ": N times" when the entry stands for more than one.
    std::string text() const;
};

using Warnings = std::vector<Warning>;

// One line per kind of heard warning, in the order each kind first occurs: the occurrence
// itself when there is one ("ins 3: stereo mixed to mono"), else "kind: N times".
std::vector<std::string> summary_lines(const Warnings& warnings);

// Every occurrence, heard or not, one line each, in the order found.
std::vector<std::string> every_line(const Warnings& warnings);

}  // namespace kvt::xm

#endif
