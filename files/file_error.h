// file_error.h - a file that cannot be read or written as asked. The message names the file
// and says what is wrong, ready to be printed as it is.
#ifndef KVT_FILES_FILE_ERROR_H
#define KVT_FILES_FILE_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kvt::files {

class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A count of bytes with thousands separators ("33,554,432"), as messages give sizes.
std::string grouped(uint64_t n);

}  // namespace kvt::files

#endif
