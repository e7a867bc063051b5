// bounded_read.cpp - inputs read whole, up to a limit.
#include "files/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/file_error.h"

namespace kvt::files {

namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads into data[from..], up to its size; gives the new end.
size_t read_into(int fd, InputBytes& data, size_t from, const std::string& path) {
    while (from < data.size()) {
        const ssize_t n = read(fd, data.data() + from, data.size() - from);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileError(path + ": cannot read: " + std::strerror(errno));
        if (n == 0) break;
        from += static_cast<size_t>(n);
    }
    return from;
}

}  // namespace

InputBytes read_bounded(const std::string& path, uint64_t limit, const std::string& what) {
    const Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw FileError(path + ": cannot open: " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        throw FileError(path + ": cannot read: " + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) throw FileError(path + ": is a directory");
    const std::string too_large =
        "more than " + what + " can be (at most " + grouped(limit) + " bytes)";
    InputBytes data;
    if (S_ISREG(st.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        if (size > limit) throw FileError(path + ": " + grouped(size) + " bytes: " + too_large);
        // One byte more than the size tells a file that grows while it is read.
        data.resize(size + 1);
        data.resize(read_into(fd.get(), data, 0, path));
        if (data.size() > size) throw FileError(path + ": changed while it was read");
        return data;
    }
    // A pipe or a device: read in steps up to one byte past the limit.
    constexpr size_t kStep = 1 << 20;
    size_t have = 0;
    for (;;) {
        data.resize(static_cast<size_t>(std::min<uint64_t>(limit + 1, have + kStep)));
        const size_t end = read_into(fd.get(), data, have, path);
        if (end > limit) throw FileError(path + ": " + too_large);
        if (end < data.size()) {
            data.resize(end);
            return data;
        }
        have = end;
    }
}

}  // namespace kvt::files
