// dos_environment.cpp - building the environment block.
#include "virtualpc/dos_environment.h"

#include <cctype>
#include <cstdio>

extern char** environ;

namespace kvt {

namespace {

constexpr char kUltrasnd[] = "ULTRASND=";
constexpr size_t kUltrasndLength = sizeof kUltrasnd - 1;

// The port field of an ULTRASND value, as the program reads it: the text before the first
// comma, in any case.
std::string port_field(const std::string& value) {
    std::string field = value.substr(0, value.find(','));
    for (char& c : field) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return field;
}

}  // namespace

std::string dos_environment(const std::vector<std::string>& strings, bool card, uint16_t cardPort,
                            std::string* note) {
    char port[8];
    std::snprintf(port, sizeof port, "%X", cardPort);
    std::string block;
    bool hasUltrasnd = false;
    for (const std::string& s : strings) {
        if (s.empty()) continue;  // an empty string would end the block early
        if (s.rfind(kUltrasnd, 0) != 0) {
            block += s;
            block += '\0';
            continue;
        }
        hasUltrasnd = true;
        const std::string value = s.substr(kUltrasndLength);
        // The program finds the card by this variable: one that names another port would
        // send it to an empty port, to play in silence. The port follows the card; the DMA
        // and IRQ fields stay as they were.
        if (card && port_field(value) != port) {
            const size_t comma = value.find(',');
            const std::string fixed =
                kUltrasnd + std::string(port) +
                (comma == std::string::npos ? std::string(",1,1,5,5") : value.substr(comma));
            if (note) {
                *note = s + " names another port than the card's " + port + "; the program sees " +
                        fixed;
            }
            block += fixed;
        } else {
            block += s;
        }
        block += '\0';
    }
    if (card && !hasUltrasnd) {
        block += kUltrasnd;
        block += port;
        block += ",1,1,5,5";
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
