// scoped_arena.h - one region that the many buffers of a conversion are taken from while it
// runs, mapped in huge pages.
#ifndef KVT_BUFFERS_SCOPED_ARENA_H
#define KVT_BUFFERS_SCOPED_ARENA_H

#include <cstddef>
#include <cstdint>

#include "buffers/uncleared_allocator.h"

namespace kvt::buffers {

// A song's conversion decodes each of its samples into a buffer of its own, lays them out,
// and drops them all when it ends. Each buffer from the heap is fresh memory, a fault for
// every 4 KiB of it, and a large song decodes megabytes. Taken one after the other from a
// region offered huge pages, they cost a fault per 2 MiB. The region hands its bytes out in
// order and takes back only the last block it gave; what it has no room for comes from the
// heap as before. While one arena is open, another one opened inside its scope stays closed.
class ScopedArena {
  public:
    // Room for `bytes` (rounded up to huge pages); no region when it cannot be mapped, or in
    // a build that keeps every buffer where AddressSanitizer watches it.
    explicit ScopedArena(size_t bytes) {
        if (!kMapLargeBuffers || open_ != nullptr || bytes == 0) return;
        const size_t size = large_mapping_size(bytes < kLargeBuffer ? kLargeBuffer : bytes);
        void* p = map_large_buffer(size);
        if (p == nullptr) return;
        begin_ = top_ = static_cast<uint8_t*>(p);
        end_ = begin_ + size;
        open_ = this;
    }
    ~ScopedArena() {
        if (open_ != this) return;
        open_ = nullptr;
        unmap_large_buffer(begin_, static_cast<size_t>(end_ - begin_));
    }
    ScopedArena(const ScopedArena&) = delete;
    ScopedArena& operator=(const ScopedArena&) = delete;

    // `bytes` from the open arena, or null when none is open or it has no room left.
    static void* take(size_t bytes) {
        ScopedArena* a = open_;
        if (a == nullptr) return nullptr;
        const size_t rounded = round_up(bytes);
        if (rounded < bytes || rounded > static_cast<size_t>(a->end_ - a->top_)) return nullptr;
        void* p = a->top_;
        a->top_ += rounded;
        return p;
    }

    // Whether `p` came from the open arena; the last block it gave is taken back for reuse.
    static bool give_back(void* p, size_t bytes) {
        ScopedArena* a = open_;
        auto* q = static_cast<uint8_t*>(p);
        if (a == nullptr || q < a->begin_ || q >= a->end_) return false;
        if (q + round_up(bytes) == a->top_) a->top_ = q;
        return true;
    }

  private:
    // Blocks start on a cache line, where the vector loops that fill them read and write best.
    static size_t round_up(size_t bytes) { return (bytes + 63) & ~size_t{63}; }

    static inline thread_local ScopedArena* open_ = nullptr;
    uint8_t* begin_ = nullptr;
    uint8_t* top_ = nullptr;
    uint8_t* end_ = nullptr;
};

// An UnclearedAllocator that takes its blocks from the open ScopedArena when there is one.
// Every vector of it that was filled inside an arena's scope is gone before that scope ends.
template <typename T>
class ArenaAllocator : public UnclearedAllocator<T> {
  public:
    template <typename U>
    struct rebind {
        using other = ArenaAllocator<U>;
    };
    ArenaAllocator() = default;
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n <= SIZE_MAX / sizeof(T)) {
            if (void* p = ScopedArena::take(n * sizeof(T))) return static_cast<T*>(p);
        }
        return UnclearedAllocator<T>::allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (!ScopedArena::give_back(p, n * sizeof(T))) UnclearedAllocator<T>::deallocate(p, n);
    }
};

}  // namespace kvt::buffers

#endif
