// dos_environment.cpp - building the environment block.
#include "virtualpc/dos_environment.h"

#include <cstdio>

extern char** environ;

namespace kvt {

std::string dos_environment(const std::vector<std::string>& strings, bool card, uint16_t cardPort) {
    std::string block;
    bool hasUltrasnd = false;
    for (const std::string& s : strings) {
        if (s.empty()) continue;  // an empty string would end the block early
        if (s.rfind("ULTRASND=", 0) == 0) hasUltrasnd = true;
        block += s;
        block += '\0';
    }
    if (card && !hasUltrasnd) {
        char text[32];
        std::snprintf(text, sizeof text, "ULTRASND=%X,1,1,5,5", cardPort);
        block += text;
        block += '\0';
    }
    block += '\0';
    return block;
}

std::vector<std::string> process_environment() {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
    return out;
}

}  // namespace kvt
