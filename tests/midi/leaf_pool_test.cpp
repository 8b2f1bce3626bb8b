// Index leaf pools: leaves past the first chunks come from memory shared by all pools, and chunks
// a cleared pool gives back are handed to others; no leaf may overlap another's.
#include "midi/objects/leaf_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace midi {
namespace {

struct TestLeaf {
    std::uint32_t words[13];  // not a multiple of a cache line
};

void fill(LeafPool<TestLeaf>& pool, std::uint32_t slot, std::uint32_t owner) {
    for (std::uint32_t& w : pool[slot].words) w = owner << 24 | slot;
}

void expectIntact(const LeafPool<TestLeaf>& pool, const std::vector<std::uint32_t>& slots, std::uint32_t owner) {
    for (const std::uint32_t slot : slots)
        for (const std::uint32_t w : pool[slot].words) ASSERT_EQ(w, owner << 24 | slot) << "pool " << owner;
}

TEST(LeafPool, LeavesKeepTheirContentAcrossPoolsAndReusedChunks) {
    constexpr std::uint32_t kLeaves = 40 * LeafPool<TestLeaf>::kChunkLeaves;
    auto a = std::make_unique<LeafPool<TestLeaf>>();
    LeafPool<TestLeaf> b;
    std::vector<std::uint32_t> slotsA, slotsB;
    for (std::uint32_t i = 0; i < kLeaves; ++i) {  // the pools take their chunks in turn
        slotsA.push_back(a->take());
        fill(*a, slotsA.back(), 1);
        slotsB.push_back(b.take());
        fill(b, slotsB.back(), 2);
    }
    expectIntact(*a, slotsA, 1);
    expectIntact(b, slotsB, 2);

    // Slots given back are taken again before new ones.
    for (std::uint32_t i = 0; i < 10; ++i) b.give(slotsB[i * 7]);
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_LT(b.take(), kLeaves);
    expectIntact(b, slotsB, 2);

    // A cleared pool's chunks serve a new pool, and the other pool's leaves stay as they were.
    a.reset();
    LeafPool<TestLeaf> c;
    std::vector<std::uint32_t> slotsC;
    for (std::uint32_t i = 0; i < kLeaves; ++i) {
        slotsC.push_back(c.take());
        fill(c, slotsC.back(), 3);
    }
    expectIntact(c, slotsC, 3);
    expectIntact(b, slotsB, 2);
    c.clear();
    EXPECT_EQ(c.take(), 0u);
}

}  // namespace
}  // namespace midi
