/*
 * Maps ticks to list keys in sorted order, spread over leaves of limited size so that an insertion
 * shifts only a few runs. A lookup picks the leaf by its first tick and then searches inside it.
 * The first ticks and the heads are parallel arrays, and the samples repeat every kSampleStride-th
 * first tick; each change to a leaf's start or to the number of leaves has to update all of them.
 * Insertion splits a leaf that grows too large, erasing joins small ones, and no leaf stays empty.
 */
#include "midi/objects/tick_runs.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "midi/objects/tick_search.h"

namespace midi {

// Needs at least one leaf. A tick before all others belongs to leaf 0. The last two leaves found
// are tried first, and holds() checks them against the present arrays, so they need no reset when
// leaves come or go. Even this const lookup writes them.
std::size_t TickRuns::leafFor(std::int32_t tick) const {
    const std::size_t n = m_firsts.size();
    const auto holds = [&](std::size_t i) {
        return i < n && (i == 0 || m_firsts[i] <= tick) && (i + 1 == n || m_firsts[i + 1] > tick);
    };
    if (holds(m_lastLeaves[0])) return m_lastLeaves[0];
    if (holds(m_lastLeaves[1])) {
        std::swap(m_lastLeaves[0], m_lastLeaves[1]);
        return m_lastLeaves[0];
    }
    // Every kSampleStride-th first tick first, then the stretch between two of them.
    const std::size_t sample = ticksBefore<true>(m_samples.data(), m_samples.size(), tick);
    const std::size_t from = sample == 0 ? 0 : (sample - 1) * kSampleStride;
    // The count includes first ticks equal to the tick, so the leaf is one less: with firsts 0,
    // 100 and 200, tick 150 counts 2 and lands in leaf 1.
    const std::size_t after = from + ticksBefore<true>(m_firsts.data() + from, std::min(kSampleStride, n - from), tick);
    m_lastLeaves[1] = m_lastLeaves[0];
    m_lastLeaves[0] = after == 0 ? 0 : after - 1;
    return m_lastLeaves[0];
}

void TickRuns::setFirst(std::size_t i, std::int32_t first) {
    m_firsts[i] = first;
    if (i % kSampleStride == 0) m_samples[i / kSampleStride] = first;
}

void TickRuns::resampleFrom(std::size_t i) {
    m_samples.resize((m_firsts.size() + kSampleStride - 1) / kSampleStride);
    // Samples before i keep their place, since an insertion or removal at i shifts only what
    // follows.
    for (std::size_t k = i / kSampleStride; k < m_samples.size(); ++k) m_samples[k] = m_firsts[k * kSampleStride];
}

void TickRuns::insertHead(std::size_t i, std::int32_t first, Head head) {
    m_firsts.insert(m_firsts.begin() + std::ptrdiff_t(i), first);
    m_heads.insert(m_heads.begin() + std::ptrdiff_t(i), head);
    resampleFrom(i);
}

void TickRuns::eraseHead(std::size_t i) {
    m_firsts.erase(m_firsts.begin() + std::ptrdiff_t(i));
    m_heads.erase(m_heads.begin() + std::ptrdiff_t(i));
    resampleFrom(i);
}

namespace {

template <class Run>
Run* lowerBoundIn(Run* runs, std::size_t size, std::int32_t tick) {
    return runs + entriesBefore(runs, size, tick);
}

}  // namespace

ListKey TickRuns::lowerBound(std::int32_t tick) const {
    if (m_heads.empty() || tick > lastTick()) return kNoKey;
    std::size_t i = leafFor(tick);
    const Head& head = m_heads[i];
    const Run* runs = runsOf(head);
    const Run* at = lowerBoundIn(runs, head.size, tick);
    if (at != runs + head.size) return at->key;
    // The tick can fall in the gap after a leaf's last run: with leaves {0, 10} and {50}, tick 20
    // finds leaf 0 and the answer is the run at 50.
    return ++i < m_heads.size() ? runsOf(m_heads[i])[0].key : kNoKey;
}

void TickRuns::prefetchLeaf(std::int32_t tick) const {
    if (m_heads.empty()) return;
    const Head& head = m_heads[leafFor(tick)];
    const char* from = reinterpret_cast<const char*>(runsOf(head));
    const char* end = from + (head.size + 1) * sizeof(Run);
    for (const char* p = from; p < end; p += 64) __builtin_prefetch(p);
    // The leaf need not start on a 64-byte boundary, so the steps above can miss its final cache
    // line.
    __builtin_prefetch(end - 1);
}

// The pointer leads into the leaf and holds only until a put or erase moves the runs.
ListKey* TickRuns::find(std::int32_t tick) {
    if (m_heads.empty()) return nullptr;
    const Head& head = m_heads[leafFor(tick)];
    Run* runs = runsOf(head);
    Run* at = lowerBoundIn(runs, head.size, tick);
    return at != runs + head.size && at->tick == tick ? &at->key : nullptr;
}

// Returns null when the tick was new, else a pointer to the key already there, which is
// overwritten only if replace is set.
ListKey* TickRuns::put(std::int32_t tick, ListKey key, bool replace) {
    if (m_heads.empty()) {
        const std::uint32_t leaf = m_pool.take();
        m_pool[leaf].runs[0] = {tick, key};
        insertHead(0, tick, {leaf, 1});
        return nullptr;
    }
    // Runs made in time order come last: no search.
    const bool last = tick > lastTick();
    const std::size_t i = last ? m_heads.size() - 1 : leafFor(tick);
    Head& head = m_heads[i];
    Run* runs = runsOf(head);
    Run* at = last ? runs + head.size : lowerBoundIn(runs, head.size, tick);
    if (at != runs + head.size && at->tick == tick) {
        if (replace) at->key = key;
        return &at->key;
    }
    // A leaf may hold kLeafRuns entries before this shift, so its storage needs one spare place
    // until the split below.
    std::memmove(at + 1, at, std::size_t(runs + head.size - at) * sizeof(Run));
    *at = {tick, key};
    setFirst(i, runs[0].tick);
    if (++head.size <= kLeafRuns) return nullptr;
    // A full leaf splits in halves; a track built in time order only ever appends to the last
    // leaf, which then keeps it nearly full instead.
    const std::uint32_t keep = i + 1 == m_heads.size() && tick == runs[head.size - 1].tick ? kLeafRuns : kLeafRuns / 2;
    const std::uint32_t moved = head.size - keep;
    const std::uint32_t upper = m_pool.take();
    // Worked out again from the pool rather than from runs, so it holds even if taking a leaf
    // moved the storage.
    Run* from = m_pool[m_heads[i].leaf].runs + keep;
    std::memcpy(m_pool[upper].runs, from, moved * sizeof(Run));
    // Has to come before insertHead, which may move the heads and leave the reference to this one
    // dangling.
    m_heads[i].size = keep;
    insertHead(i + 1, m_pool[upper].runs[0].tick, {upper, moved});
    return nullptr;
}

void TickRuns::erase(std::int32_t tick) {
    if (m_heads.empty()) return;
    const std::size_t i = leafFor(tick);
    Head& head = m_heads[i];
    Run* runs = runsOf(head);
    Run* at = lowerBoundIn(runs, head.size, tick);
    if (at == runs + head.size || at->tick != tick) return;
    std::memmove(at, at + 1, std::size_t(runs + head.size - at - 1) * sizeof(Run));
    --head.size;
    // Small leaves take in their successor while both fit in one, so that erasing cannot leave
    // a long array of nearly empty leaves behind.
    if (i + 1 < m_heads.size() && head.size < kLeafRuns / 4 && std::size_t{head.size} + m_heads[i + 1].size <= kLeafRuns) {
        const Head& next = m_heads[i + 1];
        std::memcpy(runs + head.size, runsOf(next), next.size * sizeof(Run));
        head.size += next.size;
        // The leaf is given back before eraseHead, because next refers to the entry that call
        // removes. The reference to head stays valid, as it lies before the erased place.
        m_pool.give(next.leaf);
        eraseHead(i + 1);
    }
    // An empty leaf has no first tick to record, so it goes altogether.
    if (head.size == 0) {
        m_pool.give(head.leaf);
        eraseHead(i);
        return;
    }
    setFirst(i, runs[0].tick);
}

void TickRuns::clear() {
    m_firsts.clear();
    m_samples.clear();
    m_heads.clear();
    m_pool.clear();
}

// Adds up the leaves, so the cost grows with their number.
std::size_t TickRuns::size() const {
    std::size_t n = 0;
    for (const Head& head : m_heads) n += head.size;
    return n;
}

}  // namespace midi
