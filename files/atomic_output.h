// atomic_output.h - the one way the programs write a file: completely or not at all.
//
// The data goes to a temporary file in the output's directory (temp_file.h), which is synced
// and renamed over the output once it is complete, and the directory is synced after it. So a
// reader sees the old content or the new, never a part, and a failure, a full disk, a
// file-size limit or a signal that ends the program leaves the old output as it was and no
// temporary file behind. What the output may already be is in output_target.h.
#ifndef KVT_FILES_ATOMIC_OUTPUT_H
#define KVT_FILES_ATOMIC_OUTPUT_H

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "files/output_target.h"

namespace kvt::files {

class AtomicOutput {
  public:
    // Checks the output (check_output) and creates the temporary file, registered to be
    // removed if a signal ends the program. It is private to the owner until commit(), so
    // that the new content of a private file is never readable by others. Throws FileError
    // naming the output.
    explicit AtomicOutput(const std::string& path);
    // Abandons the output unless commit() succeeded.
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // The temporary file, for writers that write, seek and read back themselves.
    int fd() const { return fd_; }
    const std::string& path() const { return target_.named; }

    // Writes all of `data` at the current position. Throws FileError naming the output and
    // the reason ("File too large" past a file-size limit); the temporary file is then gone.
    void write(const void* data, size_t size);
    // Syncs the data, gives it the kept mode and owner, and renames it over the output.
    // Throws FileError naming the output; the temporary file is then gone.
    void commit();
    // Removes the temporary file. Safe to call more than once.
    void abandon() noexcept;

    // "OUTPUT: cannot write: REASON" for an errno value.
    std::string write_error(int err) const;

  private:
    [[noreturn]] void fail(const std::string& message);

    OutputTarget target_;
    mode_t mode_;  // the finished file's: the replaced file's, or what the umask allows
    int dirFd_ = -1;
    int fd_ = -1;
    std::string tempName_;
    int cleanupSlot_ = -1;
};

// Writes `size` bytes to `path` through an AtomicOutput. Throws FileError naming the file.
void write_file_atomically(const std::string& path, const void* data, size_t size);

}  // namespace kvt::files

#endif
