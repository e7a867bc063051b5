// port_access.cpp - readable forms of recorded port accesses.
#include "testmachine/port_access.h"

#include <cstdio>

namespace kvt {

// Formats port accesses as text for comparing logs; the time is left out, so equal accesses made
// at different moments still match.
std::string describe(const PortAccess& access) {
    char text[32];
    // The width picks the minimum digits: value 1 prints as 0x01 for 8 bits, 0x0001 otherwise.
    std::snprintf(text, sizeof text, "%s%u 0x%03X 0x%0*X", access.write ? "out" : "in",
                  unsigned{access.width}, unsigned{access.port}, access.width == 8 ? 2 : 4,
                  unsigned{access.value});
    return text;
}

std::vector<std::string> describe(const std::vector<PortAccess>& accesses) {
    std::vector<std::string> lines;
    lines.reserve(accesses.size());
    for (const PortAccess& a : accesses) lines.push_back(describe(a));
    return lines;
}

}  // namespace kvt
