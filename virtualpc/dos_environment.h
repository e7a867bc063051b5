// dos_environment.h - the DOS environment block the virtual PC hands to its program.
#ifndef KVT_VIRTUALPC_DOS_ENVIRONMENT_H
#define KVT_VIRTUALPC_DOS_ENVIRONMENT_H

#include <cstdint>
#include <string>
#include <vector>

namespace kvt {

// The strings NAME=value, each ended by a NUL, and an empty string at the end. With a card,
// and no ULTRASND among the strings, one is added as the card's setup program would write
// it: the port in hex, DMA channels 1 and 1, IRQs 5 and 5 ("ULTRASND=220,1,1,5,5"); an
// ULTRASND that names another port gets the card's port instead, and `note` (when given)
// says so. Without a card the strings stay as they are.
std::string dos_environment(const std::vector<std::string>& strings, bool card, uint16_t cardPort,
                            std::string* note = nullptr);

// The process's own environment as strings.
std::vector<std::string> process_environment();

}  // namespace kvt

#endif
