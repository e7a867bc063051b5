// file_error.cpp - sizes as messages give them.
#include "files/file_error.h"

namespace kvt::files {

std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
    return digits;
}

}  // namespace kvt::files
