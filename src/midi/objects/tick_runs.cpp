#include "midi/objects/tick_runs.h"

#include <algorithm>

namespace midi {
namespace {

struct ByTick {
    template <class Run>
    bool operator()(const Run& run, std::int32_t tick) const {
        return run.tick < tick;
    }
};

}  // namespace

std::size_t TickRuns::leafFor(std::int32_t tick) const {
    const std::size_t n = m_firstTicks.size();
    if (const std::size_t i = m_lastLeaf;
        i < n && (i == 0 || m_firstTicks[i] <= tick) && (i + 1 == n || m_firstTicks[i + 1] > tick))
        return i;
    const auto after = std::upper_bound(m_firstTicks.begin(), m_firstTicks.end(), tick);
    m_lastLeaf = after == m_firstTicks.begin() ? 0 : std::size_t(after - m_firstTicks.begin()) - 1;
    return m_lastLeaf;
}

ListKey TickRuns::lowerBound(std::int32_t tick) const {
    if (m_leaves.empty() || tick > m_leaves.back().back().tick) return kNoKey;
    std::size_t i = leafFor(tick);
    const Leaf& leaf = m_leaves[i];
    const auto at = std::lower_bound(leaf.begin(), leaf.end(), tick, ByTick{});
    if (at != leaf.end()) return at->key;
    return ++i < m_leaves.size() ? m_leaves[i].front().key : kNoKey;
}

ListKey* TickRuns::find(std::int32_t tick) {
    if (m_leaves.empty()) return nullptr;
    Leaf& leaf = m_leaves[leafFor(tick)];
    const auto at = std::lower_bound(leaf.begin(), leaf.end(), tick, ByTick{});
    return at != leaf.end() && at->tick == tick ? &at->key : nullptr;
}

void TickRuns::put(std::int32_t tick, ListKey key, bool replace) {
    if (m_leaves.empty()) {
        m_leaves.push_back(Leaf{{tick, key}});
        m_leaves.back().reserve(kLeafRuns);
        m_firstTicks.push_back(tick);
        return;
    }
    // Runs made in time order come last: no search.
    const bool last = tick > m_leaves.back().back().tick;
    const std::size_t i = last ? m_leaves.size() - 1 : leafFor(tick);
    Leaf& leaf = m_leaves[i];
    const auto at = last ? leaf.end() : std::lower_bound(leaf.begin(), leaf.end(), tick, ByTick{});
    if (at != leaf.end() && at->tick == tick) {
        if (replace) at->key = key;
        return;
    }
    leaf.insert(at, Run{tick, key});
    m_firstTicks[i] = leaf.front().tick;
    if (leaf.size() <= kLeafRuns) return;
    // A full leaf splits in halves; a track built in time order only ever appends to the last
    // leaf, which then keeps it nearly full instead.
    const std::size_t keep = i + 1 == m_leaves.size() && tick == leaf.back().tick ? kLeafRuns : kLeafRuns / 2;
    Leaf upper;
    upper.reserve(kLeafRuns);
    upper.assign(leaf.begin() + std::ptrdiff_t(keep), leaf.end());
    leaf.resize(keep);
    m_firstTicks.insert(m_firstTicks.begin() + std::ptrdiff_t(i + 1), upper.front().tick);
    m_leaves.insert(m_leaves.begin() + std::ptrdiff_t(i + 1), std::move(upper));
}

void TickRuns::erase(std::int32_t tick) {
    if (m_leaves.empty()) return;
    const std::size_t i = leafFor(tick);
    Leaf& leaf = m_leaves[i];
    const auto at = std::lower_bound(leaf.begin(), leaf.end(), tick, ByTick{});
    if (at == leaf.end() || at->tick != tick) return;
    leaf.erase(at);
    // Small leaves take in their successor while both fit in one, so that erasing cannot leave
    // a long array of nearly empty leaves behind.
    if (i + 1 < m_leaves.size() && leaf.size() < kLeafRuns / 4 && leaf.size() + m_leaves[i + 1].size() <= kLeafRuns) {
        const Leaf& next = m_leaves[i + 1];
        leaf.insert(leaf.end(), next.begin(), next.end());
        m_leaves.erase(m_leaves.begin() + std::ptrdiff_t(i + 1));
        m_firstTicks.erase(m_firstTicks.begin() + std::ptrdiff_t(i + 1));
    }
    if (leaf.empty()) {
        m_leaves.erase(m_leaves.begin() + std::ptrdiff_t(i));
        m_firstTicks.erase(m_firstTicks.begin() + std::ptrdiff_t(i));
        return;
    }
    m_firstTicks[i] = leaf.front().tick;
}

void TickRuns::clear() {
    m_leaves.clear();
    m_firstTicks.clear();
}

std::size_t TickRuns::size() const {
    std::size_t n = 0;
    for (const Leaf& leaf : m_leaves) n += leaf.size();
    return n;
}

}  // namespace midi
