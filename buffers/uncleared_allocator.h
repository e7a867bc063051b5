// uncleared_allocator.h - an allocator for buffers that are sized first and filled after, the
// large ones mapped on their own.
#ifndef KVT_BUFFERS_UNCLEARED_ALLOCATOR_H
#define KVT_BUFFERS_UNCLEARED_ALLOCATOR_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace kvt::buffers {

// Buffers of 256 KiB and more (a song's file and image, its decoded samples, the card's
// memory, a recording's buffer) are mapped on their own and offered huge pages where the
// system gives them out on request. Every fresh 4 KiB page costs a fault when it is first
// written, a few microseconds on a virtual machine, and a large song's buffers take thousands
// of them: more system time than a short render's whole mixing. A huge page is one fault that
// clears 2 MiB, about as long as the 64 faults of 256 KiB in small pages, and what it holds
// beyond the buffer's end stays untouched memory.
constexpr size_t kLargeBuffer = size_t{256} << 10;
constexpr size_t kHugePage = size_t{2} << 20;

inline size_t large_mapping_size(size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// A build with AddressSanitizer keeps every buffer in the allocator it watches.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBuffers = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLargeBuffers = false;
#else
constexpr bool kMapLargeBuffers = true;
#endif
#else
constexpr bool kMapLargeBuffers = true;
#endif

// `bytes` (kLargeBuffer or more) of fresh, zeroed memory at a huge page's boundary, or null.
inline void* map_large_buffer(size_t bytes) {
    const size_t size = large_mapping_size(bytes);
    if (size < bytes || size > SIZE_MAX - kHugePage) return nullptr;
    // Mapped a huge page longer, then trimmed to the boundary inside.
    void* reserved =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(reserved);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
    if (aligned > start) munmap(reserved, aligned - start);
    const uintptr_t end = start + size + kHugePage;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    auto* p = reinterpret_cast<void*>(aligned);
    // A system without transparent huge pages refuses; the 4 KiB pages then serve as usual.
    madvise(p, size, MADV_HUGEPAGE);
    return p;
}

inline void unmap_large_buffer(void* p, size_t bytes) {
    munmap(p, large_mapping_size(bytes));
}

// Value-less construction leaves the value as it is, so a vector's resize(n) only makes room;
// resize(n, v) still sets the new values. For a file read whole or sample values decoded
// whole, every byte is written right after: megabytes in a large song, which a zero-fill
// would write twice.
template <typename T>
class UnclearedAllocator : public std::allocator<T> {
  public:
    template <typename U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <typename U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (!kMapLargeBuffers || n < kLargeBuffer / sizeof(T))
            return std::allocator<T>::allocate(n);
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* p = map_large_buffer(n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (!kMapLargeBuffers || n < kLargeBuffer / sizeof(T))
            return std::allocator<T>::deallocate(p, n);
        unmap_large_buffer(p, n * sizeof(T));
    }

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace kvt::buffers

#endif
