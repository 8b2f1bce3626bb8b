// Searches over an index's leaf bounds, kept apart from the rest of its leaf heads as plain ticks:
// a large track's bounds then fit in a few cache lines per level, and the search chooses each
// half with a conditional move instead of a branch, so a mispredicted branch does not hold back
// the loads of the searches that follow it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace midi {

// The count of leading ticks below `tick` (before `tick` when `orEqual`: at or below it) in the
// rising array; the index a lower (upper) bound gives.
template <bool orEqual>
inline std::size_t ticksBefore(const std::int32_t* ticks, std::size_t count, std::int32_t tick) {
    if (count == 0) return 0;
    const std::int32_t* base = ticks;
    while (count > 1) {
        const std::size_t half = count / 2;
        const bool right = orEqual ? base[half] <= tick : base[half] < tick;
        base = right ? base + half : base;
        count -= half;
    }
    return static_cast<std::size_t>(base - ticks) + (orEqual ? *base <= tick : *base < tick);
}

// The count of leading entries whose tick is below `tick` in an array of entries (each with a
// `tick` member) rising by tick: a lower bound, chosen as above without a branch per half.
template <class Entry>
inline std::size_t entriesBefore(const Entry* entries, std::size_t count, std::int32_t tick) {
    if (count == 0) return 0;
    const Entry* base = entries;
    while (count > 1) {
        const std::size_t half = count / 2;
        base = base[half].tick < tick ? base + half : base;
        count -= half;
    }
    return static_cast<std::size_t>(base - entries) + (base->tick < tick);
}

}  // namespace midi
