// port_access.h - one recorded port access and its readable form for test expectations.
#ifndef KVT_TESTMACHINE_PORT_ACCESS_H
#define KVT_TESTMACHINE_PORT_ACCESS_H

#include <cstdint>
#include <string>
#include <vector>

namespace kvt {

struct PortAccess {
    bool write;     // out (true) or in (false)
    uint8_t width;  // 8 or 16
    uint16_t port;
    uint16_t value;  // the value written, or the answer read
    uint64_t time;   // virtual time in timer counts when the access was made
};

// "out8 0x343 0x4C", "out16 0x344 0x0246", "in8 0x345 0x01": ports in three hex digits,
// values in two (8-bit) or four (16-bit).
std::string describe(const PortAccess& access);
std::vector<std::string> describe(const std::vector<PortAccess>& accesses);

}  // namespace kvt

#endif
