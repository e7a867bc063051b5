// atomic_output.cpp - temporary file, sync, rename, directory sync.
#include "files/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/process_cleanup.h"
#include "files/file_error.h"
#include "files/temp_file.h"

namespace kvt::files {

namespace {

// The process's umask, which can only be read by setting it.
mode_t current_umask() {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

}  // namespace

AtomicOutput::AtomicOutput(const std::string& path)
    : target_(check_output(path)),
      mode_(target_.exists ? target_.mode : (0666 & ~current_umask())) {
    cleanup_install_signal_handlers();
    dirFd_ = open(target_.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) throw FileError(write_error(errno));
    // Created and registered for removal as one step, as far as a signal can tell.
    const CleanupSignalsBlocked blocked;
    TempFile t = create_temp_file(dirFd_, target_.name);
    if (t.fd < 0) {
        const int err = errno;
        close(dirFd_);
        dirFd_ = -1;
        throw FileError(write_error(err));
    }
    fd_ = t.fd;
    tempName_ = std::move(t.name);
    cleanupSlot_ = cleanup_remove_file_on_signal(dirFd_, tempName_.c_str());
}

AtomicOutput::~AtomicOutput() {
    abandon();
}

std::string AtomicOutput::write_error(int err) const {
    return target_.named + ": cannot write: " + std::strerror(err);
}

void AtomicOutput::fail(const std::string& message) {
    abandon();
    throw FileError(message);
}

void AtomicOutput::write(const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(write_error(n < 0 ? errno : ENOSPC));
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void AtomicOutput::commit() {
    if (fd_ < 0) throw FileError(target_.named + ": nothing to commit");
    if (fsync(fd_) != 0) fail(write_error(errno));
    // The owner first: changing it may clear the set-id bits that fchmod then puts back.
    // Only a privileged process may give a file away; others keep their own.
    if (target_.exists && fchown(fd_, target_.owner, target_.group) != 0) {
        // Not permitted: the file stays the writer's, with the kept mode.
    }
    if (fchmod(fd_, mode_) != 0) fail(write_error(errno));
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) fail(write_error(errno));
    {
        const CleanupSignalsBlocked blocked;
        if (renameat(dirFd_, tempName_.c_str(), dirFd_, target_.name.c_str()) != 0) {
            const int err = errno;
            fail(write_error(err));
        }
        cleanup_forget_file(cleanupSlot_);
        cleanupSlot_ = -1;
        tempName_.clear();
    }
    // The new name itself lasts only once the directory is on the disk too.
    fsync(dirFd_);
    close(dirFd_);
    dirFd_ = -1;
}

void AtomicOutput::abandon() noexcept {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!tempName_.empty()) {
        const CleanupSignalsBlocked blocked;
        unlinkat(dirFd_, tempName_.c_str(), 0);
        cleanup_forget_file(cleanupSlot_);
        cleanupSlot_ = -1;
        tempName_.clear();
    }
    if (dirFd_ >= 0) {
        close(dirFd_);
        dirFd_ = -1;
    }
}

void write_file_atomically(const std::string& path, const void* data, size_t size) {
    AtomicOutput out(path);
    out.write(data, size);
    out.commit();
}

}  // namespace kvt::files
