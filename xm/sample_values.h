// sample_values.h - a sample's PCM values, in a vector that does not clear what it grows by.
#ifndef KVT_XM_SAMPLE_VALUES_H
#define KVT_XM_SAMPLE_VALUES_H

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kvt::xm {

// An allocator whose value-less construction leaves the value as it is. Readers and the
// sample layout size a sample's vector and then write every value: a large song holds
// megabytes of them, which a zero-fill would write twice.
template <typename T>
class DecodeBufferAllocator : public std::allocator<T> {
  public:
    template <typename U>
    struct rebind {
        using other = DecodeBufferAllocator<U>;
    };
    DecodeBufferAllocator() = default;
    template <typename U>
    DecodeBufferAllocator(const DecodeBufferAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Sized with resize(n), the new values are unset until written; resize(n, v) sets them.
using SampleValues = std::vector<int16_t, DecodeBufferAllocator<int16_t>>;

}  // namespace kvt::xm

#endif
