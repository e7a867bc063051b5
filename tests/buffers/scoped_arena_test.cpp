// scoped_arena_test.cpp - buffers taken from an open arena lie side by side, the last one is
// taken back, and what the arena has no room for, or what is taken outside it, comes from
// the heap.
#include "buffers/scoped_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kvt::buffers {
namespace {

using Values = std::vector<int16_t, ArenaAllocator<int16_t>>;

TEST(ScopedArena, BuffersLieSideBySideAndTheLastIsTakenBack) {
    if (!kMapLargeBuffers) GTEST_SKIP() << "this build keeps every buffer on the heap";
    const ScopedArena arena(kHugePage);
    Values first(100, 1);
    Values second(10, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second.data()) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(second.data()),
              reinterpret_cast<const uint8_t*>(first.data()) + 256);
    const int16_t* const second_at = second.data();
    second = Values();
    const Values third(20, 3);
    EXPECT_EQ(third.data(), second_at);
    EXPECT_EQ(first[99], 1);
    EXPECT_EQ(third[19], 3);
}

TEST(ScopedArena, WhatItCannotHoldComesFromTheHeap) {
    if (!kMapLargeBuffers) GTEST_SKIP() << "this build keeps every buffer on the heap";
    const Values before(10, 1);
    const ScopedArena arena(kHugePage);
    const ScopedArena inner(kHugePage);  // stays closed: the buffers still come from `arena`
    Values in_arena(10, 2);
    const Values too_large(kHugePage, 3);
    const Values after(10, 4);
    const auto* base = reinterpret_cast<const uint8_t*>(in_arena.data());
    const auto inside = [base](const Values& v) {
        const auto* p = reinterpret_cast<const uint8_t*>(v.data());
        return p >= base && p < base + kHugePage;
    };
    EXPECT_FALSE(inside(before));
    EXPECT_FALSE(inside(too_large));
    EXPECT_TRUE(inside(after));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(after.data()), base + 64);
    EXPECT_EQ(too_large.back(), 3);
}

}  // namespace
}  // namespace kvt::buffers
