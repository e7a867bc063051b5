// direct_writer.cpp - the buffer, the held first block, and the way back to the page cache.
#include "files/direct_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kvt::files {

namespace {

// The kernel copies a cached write's bytes to the file's page at the file position's offset
// in it. A source whose offset in its page lies a little below that makes the copy's loads
// wait on the stores just made to the same low address bits, several times slower. Cached
// writes take their bytes from half a page past a page's start; a header's length into a page
// is where a recording's data starts, nowhere near it.
constexpr size_t kCachedOffset = DirectWriter::kBlock / 2;

}  // namespace

DirectWriter::DirectWriter(int fd, bool direct) : fd_(fd), direct_(direct) {
    // Room to start on a block's boundary, for the cached offset, and for the head.
    storage_.resize(kCapacity + 3 * kBlock);
    const auto start = reinterpret_cast<uintptr_t>(storage_.data());
    pending_ = storage_.data() + (kBlock - start % kBlock) % kBlock;
    head_ = pending_ + kCapacity + kBlock;
    // A file system without direct writes refuses the flag; the writer is then cached.
    if (direct_) {
        const int flags = fcntl(fd_, F_GETFL);
        direct_ = flags >= 0 && fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0;
    }
    if (!direct_) pending_ += kCachedOffset;
}

void DirectWriter::stop_direct() {
    if (!direct_) return;
    direct_ = false;
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
}

bool DirectWriter::write_at(const char* p, size_t count, uint64_t offset) {
    while (count > 0) {
        const ssize_t n = pwrite(fd_, p, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EINVAL && direct_) {
            // Direct writes refused on this file (or at this size, near a file-size limit):
            // the same bytes through the cache.
            stop_direct();
            continue;
        }
        if (n <= 0) {
            if (error_ == 0) error_ = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
        // The rest of a short direct write would start off a block's boundary.
        if (count > 0 && direct_ && static_cast<size_t>(n) % kBlock != 0) stop_direct();
    }
    return true;
}

bool DirectWriter::drain() {
    size_t from = 0;
    if (base_ == 0) {
        std::memcpy(head_, pending_, kBlock);
        headHeld_ = true;
        from = kBlock;
    }
    const bool ok = write_at(pending_ + from, used_ - from, base_ + from);
    base_ += used_;
    used_ = 0;
    return ok;
}

bool DirectWriter::put_out_everything() {
    bool ok = true;
    if (headHeld_) {
        ok = write_at(head_, kBlock, 0);
        headHeld_ = false;
    }
    const size_t whole = direct_ ? used_ & ~(kBlock - 1) : 0;
    ok = ok && write_at(pending_, whole, base_);
    stop_direct();
    ok = ok && write_at(pending_ + whole, used_ - whole, base_ + whole);
    base_ = position_;
    used_ = 0;
    return ok;
}

bool DirectWriter::write(const void* data, size_t count) {
    if (error_ != 0) return false;
    const auto* p = static_cast<const char*>(data);
    while (count > 0) {
        const uint64_t end = base_ + used_;
        size_t take;
        if (position_ == end) {
            take = std::min(count, kCapacity - used_);
            std::memcpy(pending_ + used_, p, take);
            used_ += take;
        } else if (position_ >= base_ && position_ < end) {
            take = static_cast<size_t>(std::min<uint64_t>(count, end - position_));
            std::memcpy(pending_ + (position_ - base_), p, take);
        } else if (headHeld_ && position_ < kBlock) {
            take = std::min(count, kBlock - static_cast<size_t>(position_));
            std::memcpy(head_ + position_, p, take);
        } else {
            // Anywhere else: what is held goes out first, and the bytes gather from here on.
            if (!put_out_everything()) return false;
            continue;
        }
        p += take;
        count -= take;
        position_ += take;
        length_ = std::max(length_, position_);
        if (used_ == kCapacity && !drain()) return false;
    }
    return true;
}

int64_t DirectWriter::read(void* data, size_t count) {
    if (!put_out_everything()) return -1;
    ssize_t n;
    do {
        n = pread(fd_, data, count, static_cast<off_t>(position_));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    position_ += static_cast<uint64_t>(n);
    base_ = position_;
    return n;
}

bool DirectWriter::finish() {
    return put_out_everything() && error_ == 0;
}

}  // namespace kvt::files
