// The first list key of each tick's run of a track, ordered by tick, for TrackOrderIndex.
//
// Runs are kept sorted in leaves of at most kLeafRuns entries, with the leaves' first ticks in
// one array and their slots in a pool in another beside it: a search is a binary search over the
// ticks and one inside a leaf, so it touches a few cache lines instead of the long path of
// pointers of a balanced tree, which decided the cost of placing events in a large track.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/objects/leaf_pool.h"
#include "midi/objects/midi_types.h"

namespace midi {

class TickRuns {
public:
    static constexpr std::size_t kLeafRuns = 64;

    // The key of the first run at or after the tick; kNoKey when every run is earlier.
    ListKey lowerBound(std::int32_t tick) const;
    // Starts loading, whole, the leaf that holds or would hold the tick: a search there reads a
    // few of its lines and an insertion shifts the rest, each a cache miss in a large track.
    void prefetchLeaf(std::int32_t tick) const;
    // The key stored for the tick, to read or change in place; null when the tick has no run.
    ListKey* find(std::int32_t tick);
    // Stores the key for the tick, replacing a stored one / only when the tick has none.
    void assign(std::int32_t tick, ListKey key) { put(tick, key, true); }
    void insert(std::int32_t tick, ListKey key) { put(tick, key, false); }
    // Insert and find in one search: null when the key was stored for a tick that had no run,
    // else the key the tick has, to read or change in place.
    ListKey* insertOrFind(std::int32_t tick, ListKey key) { return put(tick, key, false); }
    void erase(std::int32_t tick);
    void clear();
    bool empty() const { return m_heads.empty(); }
    std::size_t size() const;

private:
    struct Run {
        std::int32_t tick;
        ListKey key;
    };
    // A leaf's runs live in a pool slot that never moves while the leaf lives; a split or merge
    // shifts only the small heads.
    struct Leaf {
        Run runs[kLeafRuns + 1];  // one over while an insertion waits for its split
    };
    // One word: a track holds fewer than 2^24 runs, so fewer leaves.
    struct Head {
        std::uint32_t leaf : 25;  // pool slot
        std::uint32_t size : 7;   // never 0
    };
    static_assert(kLeafRuns + 1 < 128);

    // The head of the leaf that holds or would hold the tick: the last whose first tick is at or
    // before it, else the first.
    std::size_t leafFor(std::int32_t tick) const;
    Run* runsOf(const Head& head) { return m_pool[head.leaf].runs; }
    const Run* runsOf(const Head& head) const { return m_pool[head.leaf].runs; }
    std::int32_t lastTick() const { return runsOf(m_heads.back())[m_heads.back().size - 1].tick; }
    // The key stored for the tick before (null when it had none).
    ListKey* put(std::int32_t tick, ListKey key, bool replace);
    void setFirst(std::size_t i, std::int32_t first);
    // The samples from the one that covers head i on, after heads were inserted or erased there.
    void resampleFrom(std::size_t i);
    void insertHead(std::size_t i, std::int32_t first, Head head);
    void eraseHead(std::size_t i);

    // Each leaf's first tick, rising, and beside it the leaf's head: the searches read only the
    // ticks, a third of the bytes of whole heads, which in a large track stay in cache.
    std::vector<std::int32_t> m_firsts;
    std::vector<Head> m_heads;
    // Every kSampleStride-th of the first ticks: a large track's bounds are too many to stay in
    // cache between two placements, and a plain search over them waited on a line from far away at
    // nearly every one of its steps; the samples stay near, and the search ends in one stretch.
    static constexpr std::size_t kSampleStride = 32;
    std::vector<std::int32_t> m_samples;
    LeafPool<Leaf> m_pool;
    // The leaves the last two searches ended in, the latest first: placing a note searches for
    // the ticks of its note-on and note-off, then stores each, and the later searches cost only a
    // check of these leaves' bounds. A leaf's place may shift since, which the check finds.
    mutable std::size_t m_lastLeaves[2] = {0, 0};
};

}  // namespace midi
