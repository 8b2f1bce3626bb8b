#pragma once

#include <cstdint>
#include <vector>

namespace midi {

// Fixed-size leaves of an index in one vector: a leaf keeps its slot while it lives, so the index
// names it by slot and a search needs no pointer of its own. Freed slots are taken again first.
// Taking may move the vector: pointers into leaves are stale after it.
template <class Leaf>
class LeafPool {
public:
    std::uint32_t take() {
        if (!m_free.empty()) {
            const std::uint32_t slot = m_free.back();
            m_free.pop_back();
            return slot;
        }
        m_leaves.emplace_back();
        return static_cast<std::uint32_t>(m_leaves.size() - 1);
    }
    void give(std::uint32_t slot) { m_free.push_back(slot); }
    void clear() {
        m_leaves.clear();
        m_free.clear();
    }
    Leaf& operator[](std::uint32_t slot) { return m_leaves[slot]; }
    const Leaf& operator[](std::uint32_t slot) const { return m_leaves[slot]; }

private:
    std::vector<Leaf> m_leaves;
    std::vector<std::uint32_t> m_free;
};

}  // namespace midi
