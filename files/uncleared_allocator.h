// uncleared_allocator.h - an allocator for buffers that are sized first and filled after.
#ifndef KVT_FILES_UNCLEARED_ALLOCATOR_H
#define KVT_FILES_UNCLEARED_ALLOCATOR_H

#include <memory>
#include <new>
#include <utility>

namespace kvt::files {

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

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace kvt::files

#endif
