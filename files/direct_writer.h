// direct_writer.h - a file written front to back, its bulk going to the disk past the page
// cache, for writers that seek back only to patch a header.
#ifndef KVT_FILES_DIRECT_WRITER_H
#define KVT_FILES_DIRECT_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "buffers/uncleared_allocator.h"

namespace kvt::files {

// A recording is megabytes written once and read, if ever, by another program later. Through
// the page cache each 4 KiB of it costs a fresh page that the kernel clears, a copy into it
// and its writeback at the sync: most of a short render's system time. Written straight from
// the writer's buffer (O_DIRECT) in large aligned blocks, the data costs the kernel little
// more than the request, and the cache is left to the files that are read.
//
// The writer keeps the file's view itself: position and length are its own, so seeks cost no
// call. Bytes written in order gather in the buffer and go out a buffer at a time. The file's
// first block stays in memory until finish(), so the header that a writer patches at the end
// never needs the block read back from the disk; a write inside the gathered bytes lands in
// the buffer. Anything else (a read, a write further back) first puts everything held out to
// the file and goes on through the page cache, which is also the whole way for a file system
// that takes no direct writes. The bytes that reach the file are the same either way.
class DirectWriter {
  public:
    // Writes through `fd` (not taken over) at the offsets it keeps, from position 0 of an
    // empty file. `direct` false keeps to the page cache from the start.
    explicit DirectWriter(int fd, bool direct = true);
    DirectWriter(const DirectWriter&) = delete;
    DirectWriter& operator=(const DirectWriter&) = delete;

    // Writes `count` bytes at the position and moves past them; false once a write failed.
    bool write(const void* data, size_t count);
    // Reads up to `count` bytes at the position and moves past them: how many, or -1.
    int64_t read(void* data, size_t count);
    void seek(uint64_t position) { position_ = position; }
    uint64_t position() const { return position_; }
    uint64_t length() const { return length_; }
    // Puts everything held out to the file. False, with error() set, if a write failed.
    bool finish();

    // The first write's errno, or 0.
    int error() const { return error_; }
    // Whether the bulk still goes past the page cache.
    bool direct() const { return direct_; }

    // Direct writes go in whole blocks from a block's boundary, in memory and in the file.
    static constexpr size_t kBlock = 4096;
    static constexpr size_t kCapacity = size_t{1} << 20;

  private:
    // The full buffer out to the file; the file's first block, when the buffer holds it,
    // stays behind in head_.
    bool drain();
    // The head, the buffer and its last partial block out; the writer goes on cached.
    bool put_out_everything();
    // `count` bytes at `offset`, through the page cache from the first direct write the file
    // system refuses on.
    bool write_at(const char* p, size_t count, uint64_t offset);
    void stop_direct();

    int fd_;
    bool direct_;
    int error_ = 0;
    uint64_t position_ = 0;
    uint64_t length_ = 0;
    // The buffer and the head, both on a block's boundary while direct_.
    std::vector<char, buffers::UnclearedAllocator<char>> storage_;
    char* pending_ = nullptr;  // kCapacity bytes: the file's bytes from offset base_ on
    size_t used_ = 0;
    uint64_t base_ = 0;     // a block's boundary while direct_
    char* head_ = nullptr;  // the file's first block, once the buffer has moved past it
    bool headHeld_ = false;
};

}  // namespace kvt::files

#endif
