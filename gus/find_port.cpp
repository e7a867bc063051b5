// find_port.cpp - the card's base port from the ULTRASND environment variable.
#include "gus/gus.h"
#include "host/host.h"

namespace kvt {
namespace {
constexpr char kPrefix[] = "ULTRASND=2";
constexpr int kPrefixLength = sizeof kPrefix - 1;

bool starts_with_prefix(const char* s) {
    for (int i = 0; i < kPrefixLength; ++i)
        if (s[i] != kPrefix[i]) return false;
    return true;
}
}  // namespace

uint32_t gus_find_port() {
    const char* s = host_environment();
    while (*s != '\0') {
        // "ULTRASND=2x0," : x is the port's middle digit. Each test stops at the string's NUL,
        // so nothing past it is read.
        if (starts_with_prefix(s) && s[10] != '\0' && s[11] == '0' && s[12] == ',') {
            // Any character counts as a digit; the result wraps within 0x200..0x2F0.
            uint8_t middle = static_cast<uint8_t>((static_cast<uint8_t>(s[10]) - 0x30) * 16);
            return 0x200u + middle;
        }
        while (*s != '\0') ++s;
        ++s;
    }
    return 0;
}

}  // namespace kvt
