#include "midi/objects/tick_runs.h"

#include <algorithm>

namespace midi {

std::size_t TickRuns::leafFor(std::int32_t tick) const {
    const std::size_t n = m_heads.size();
    if (const std::size_t i = m_lastLeaf;
        i < n && (i == 0 || m_heads[i].first <= tick) && (i + 1 == n || m_heads[i + 1].first > tick))
        return i;
    const auto after = std::upper_bound(m_heads.begin(), m_heads.end(), tick,
                                        [](std::int32_t t, const Head& head) { return t < head.first; });
    m_lastLeaf = after == m_heads.begin() ? 0 : std::size_t(after - m_heads.begin()) - 1;
    return m_lastLeaf;
}

ListKey TickRuns::lowerBound(std::int32_t tick) const {
    if (m_heads.empty() || tick > lastTick()) return kNoKey;
    std::size_t i = leafFor(tick);
    const Head& head = m_heads[i];
    const Leaf& leaf = leafOf(head);
    const std::size_t at = leaf.lowerBound(head.size, tick);
    if (at < head.size) return leaf.items[at].key;
    return ++i < m_heads.size() ? leafOf(m_heads[i]).items[0].key : kNoKey;
}

ListKey* TickRuns::find(std::int32_t tick) {
    if (m_heads.empty()) return nullptr;
    const Head& head = m_heads[leafFor(tick)];
    Leaf& leaf = leafOf(head);
    const std::size_t at = leaf.lowerBound(head.size, tick);
    return at < head.size && leaf.items[at].tick == tick ? &leaf.items[at].key : nullptr;
}

std::uint32_t TickRuns::newLeaf() {
    if (!m_freeLeaves.empty()) {
        const std::uint32_t leaf = m_freeLeaves.back();
        m_freeLeaves.pop_back();
        return leaf;
    }
    m_pool.emplace_back();
    return static_cast<std::uint32_t>(m_pool.size() - 1);
}

void TickRuns::put(std::int32_t tick, ListKey key, bool replace) {
    if (m_heads.empty()) {
        const std::uint32_t leaf = newLeaf();
        Head head{tick, leaf, 0};
        m_pool[leaf].insert(head.size, 0, Run{tick, key});
        m_heads.push_back(head);
        return;
    }
    // Runs made in time order come last: no search.
    const bool last = tick > lastTick();
    std::size_t i = last ? m_heads.size() - 1 : leafFor(tick);
    std::size_t at = last ? m_heads[i].size : leafOf(m_heads[i]).lowerBound(m_heads[i].size, tick);
    if (!last && at < m_heads[i].size) {
        Run& run = leafOf(m_heads[i]).items[at];
        if (run.tick == tick) {
            if (replace) run.key = key;
            return;
        }
    }
    if (m_heads[i].size == kLeafRuns) {
        // A full leaf splits in halves; a track built in time order only ever appends to the
        // last leaf, which then stays full and the run starts the next one.
        const bool appending = last;
        const std::size_t keep = appending ? kLeafRuns : kLeafRuns / 2;
        const std::uint32_t upper = newLeaf();  // may move the pool
        Head next{0, upper, 0};
        m_pool[m_heads[i].leaf].moveTail(m_heads[i].size, keep, m_pool[upper], next.size);
        if (next.size > 0) next.first = m_pool[upper].items[0].tick;
        m_heads.insert(m_heads.begin() + std::ptrdiff_t(i + 1), next);
        if (at > keep || (at == keep && appending)) {
            ++i;
            at -= keep;
        }
    }
    Head& head = m_heads[i];
    Leaf& leaf = leafOf(head);
    leaf.insert(head.size, at, Run{tick, key});
    head.first = leaf.items[0].tick;
}

void TickRuns::erase(std::int32_t tick) {
    if (m_heads.empty()) return;
    const std::size_t i = leafFor(tick);
    Head& head = m_heads[i];
    Leaf& leaf = leafOf(head);
    const std::size_t at = leaf.lowerBound(head.size, tick);
    if (at == head.size || leaf.items[at].tick != tick) return;
    leaf.erase(head.size, at);
    // Small leaves take in their successor while both fit in one, so that erasing cannot leave
    // a long array of nearly empty leaves behind.
    if (i + 1 < m_heads.size() && head.size < kLeafRuns / 4 && head.size + m_heads[i + 1].size <= kLeafRuns) {
        const Head& next = m_heads[i + 1];
        leaf.append(head.size, leafOf(next), next.size);
        m_freeLeaves.push_back(next.leaf);
        m_heads.erase(m_heads.begin() + std::ptrdiff_t(i + 1));
    }
    if (head.size == 0) {
        m_freeLeaves.push_back(head.leaf);
        m_heads.erase(m_heads.begin() + std::ptrdiff_t(i));
        return;
    }
    head.first = leaf.items[0].tick;
}

void TickRuns::clear() {
    m_heads.clear();
    m_pool.clear();
    m_freeLeaves.clear();
}

std::size_t TickRuns::size() const {
    std::size_t n = 0;
    for (const Head& head : m_heads) n += head.size;
    return n;
}

}  // namespace midi
