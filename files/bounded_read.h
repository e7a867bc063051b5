// bounded_read.h - reading an input that may be anything: a file, a pipe, a device that never
// ends. At most a given number of bytes is read, so no input can take all memory.
#ifndef KVT_FILES_BOUNDED_READ_H
#define KVT_FILES_BOUNDED_READ_H

#include <cstdint>
#include <string>
#include <vector>

#include "buffers/scoped_arena.h"

namespace kvt::files {

// Reads the whole of `path`: a regular file in one read of its size, a pipe or device until
// its end. Throws FileError naming the file when it cannot be opened or read, is a
// directory, or holds more than `limit` bytes (the message gives the size, or for a stream
// that it passed the limit, and says that is more than `what` can be). Inside an open
// ScopedArena the bytes are taken from it.
using InputBytes = std::vector<uint8_t, buffers::ArenaAllocator<uint8_t>>;
InputBytes read_bounded(const std::string& path, uint64_t limit, const std::string& what);

}  // namespace kvt::files

#endif
