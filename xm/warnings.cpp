// warnings.cpp - folding a conversion's warnings by kind.
#include "xm/warnings.h"

#include <map>

namespace kvt::xm {
namespace {

std::string times(uint64_t n) {
    return std::to_string(n) + (n == 1 ? " time" : " times");
}

}  // namespace

std::string Warning::text() const {
    std::string s = where.empty() ? kind : where + ": " + kind;
    if (count > 1) s += ": " + times(count);
    return s;
}

std::vector<std::string> summary_lines(const Warnings& warnings) {
    // The map iterates in key order, so this list keeps the order for the output.
    std::vector<std::string> kinds;  // in order of first occurrence
    std::map<std::string, std::vector<const Warning*>> by_kind;
    for (const Warning& w : warnings) {
        // Skipped before grouping, so unheard entries add nothing to a kind's total or its places.
        if (!w.heard) continue;
        auto& list = by_kind[w.kind];
        if (list.empty()) kinds.push_back(w.kind);
        list.push_back(&w);
    }
    std::vector<std::string> lines;
    for (const std::string& kind : kinds) {
        const auto& list = by_kind[kind];
        // A lone entry keeps its place and its own count, which the folded form below leaves out.
        if (list.size() == 1) {
            lines.push_back(list[0]->text());
            continue;
        }
        uint64_t total = 0;
        for (const Warning* w : list) total += w->count;
        // Two entries with counts 3 and 1 give "4 times in 2 places"; with counts 1 and 1 the
        // places would repeat the total, so only "2 times" is written.
        const std::string places =
            total == list.size() ? "" : " in " + std::to_string(list.size()) + " places";
        lines.push_back(kind + ": " + times(total) + places + " (-v lists them)");
    }
    return lines;
}

std::vector<std::string> every_line(const Warnings& warnings) {
    std::vector<std::string> lines;
    for (const Warning& w : warnings) lines.push_back(w.text());
    return lines;
}

}  // namespace kvt::xm
