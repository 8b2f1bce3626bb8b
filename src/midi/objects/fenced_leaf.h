// A leaf of a time or key index: up to N items sorted by tick, with the first tick of each cache
// line of items kept in a line of its own. A search reads that line and one line of items
// instead of the several a binary search over the whole leaf visits, and in a large track each
// of those is a miss.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace midi {

template <class Item, std::size_t N>
struct FencedLeaf {
    static constexpr std::size_t kCapacity = N;
    static constexpr std::size_t kGroup = 64 / sizeof(Item);  // items of one cache line
    static_assert(N % kGroup == 0 && N / kGroup * sizeof(std::int32_t) <= 64);

    std::int32_t fences[N / kGroup];  // first tick of each group of items in use
    alignas(64) Item items[N];

    // The first of the `size` items whose tick is at or after `tick`; `size` when none is.
    std::size_t lowerBound(std::size_t size, std::int32_t tick) const {
        const std::size_t groups = (size + kGroup - 1) / kGroup;
        std::size_t before = 0;  // groups that start before the tick
        for (std::size_t g = 0; g < groups; ++g) before += fences[g] < tick;
        if (before == 0) return 0;
        const Item* from = items + (before - 1) * kGroup;
        const Item* to = items + std::min(before * kGroup, size);
        return std::size_t(std::lower_bound(from, to, tick, [](const Item& item, std::int32_t t) { return item.tick < t; }) - items);
    }
    // Item `at` and the ones after it moved or changed: their groups' fences follow.
    void refence(std::size_t at, std::size_t size) {
        for (std::size_t g = at / kGroup; g * kGroup < size; ++g) fences[g] = items[g * kGroup].tick;
    }
    // Room must be left (size < N).
    void insert(std::uint32_t& size, std::size_t at, const Item& item) {
        std::memmove(items + at + 1, items + at, (size - at) * sizeof(Item));
        items[at] = item;
        refence(at, ++size);
    }
    void erase(std::uint32_t& size, std::size_t at) {
        std::memmove(items + at, items + at + 1, (size - at - 1) * sizeof(Item));
        refence(at, --size);
    }
    // Moves the items from `from` on to the empty leaf `to`.
    void moveTail(std::uint32_t& size, std::size_t from, FencedLeaf& to, std::uint32_t& toSize) {
        toSize = size - std::uint32_t(from);
        std::memcpy(to.items, items + from, toSize * sizeof(Item));
        to.refence(0, toSize);
        size = std::uint32_t(from);
    }
    // Takes in all items of `other` after its own.
    void append(std::uint32_t& size, const FencedLeaf& other, std::uint32_t otherSize) {
        std::memcpy(items + size, other.items, otherSize * sizeof(Item));
        const std::size_t at = size;
        size += otherSize;
        refence(at, size);
    }
};

}  // namespace midi
