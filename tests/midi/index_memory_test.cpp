// Index leaf pools and key tables: past their first chunks they take memory shared by all
// indexes, and chunks a cleared index gives back are handed to others; none may overlap another.
#include "midi/objects/key_table.h"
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

TEST(KeyTable, PagesTakenAgainStartUnsetAndTablesKeepTheirValues) {
    constexpr ListKey kKeys = 12 * KeyTable<int>::kPageSize;
    auto a = std::make_unique<KeyTable<int>>(-1);
    KeyTable<int> b(-2);
    for (ListKey k = 1; k < kKeys; k += 3) {
        a->at(k) = static_cast<int>(k);
        b.at(k) = -static_cast<int>(k);
    }
    EXPECT_EQ(a->get(kKeys + KeyTable<int>::kPageSize), -1);  // beyond the pages made
    a.reset();
    KeyTable<int> c(-3);
    for (ListKey k = 1; k < kKeys; ++k) {  // on the pages a gave back
        ASSERT_EQ(c.at(k), -3) << k;
        c.at(k) = 7;
    }
    for (ListKey k = 1; k < kKeys; ++k) ASSERT_EQ(b.get(k), k % 3 == 1 ? -static_cast<int>(k) : -2) << k;
    b.clear();
    EXPECT_EQ(b.find(1), nullptr);
    EXPECT_EQ(b.at(1), -2);
}

}  // namespace
}  // namespace midi
