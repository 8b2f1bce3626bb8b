#pragma once

#include <cstdint>
#include <vector>

#include "midi/objects/index_memory.h"

namespace midi {

// Fixed-size leaves of an index, named by slot: a leaf keeps its slot and its address while it
// lives, so the index needs no pointer of its own. Freed slots are taken again first. Leaves lie
// in chunks that never move: growing copies no leaf and touches no memory twice, which in a
// large index cost as much as the insertions that filled it.
//
// Past its first chunks, a pool's chunks are index memory (huge pages); the first come from the
// heap, so that small tracks hold no memory of the shared regions.
template <class Leaf>
class LeafPool {
public:
    static constexpr unsigned kChunkBits = 6;
    static constexpr std::uint32_t kChunkLeaves = 1u << kChunkBits;

    LeafPool() = default;
    LeafPool(const LeafPool&) = delete;
    LeafPool& operator=(const LeafPool&) = delete;

    std::uint32_t take() {
        if (!m_free.empty()) {
            const std::uint32_t slot = m_free.back();
            m_free.pop_back();
            return slot;
        }
        if (m_size == m_chunks.size() * kChunkLeaves) m_chunks.add();
        return m_size++;
    }
    void give(std::uint32_t slot) { m_free.push_back(slot); }
    void clear() {
        m_chunks.clear();
        m_free.clear();
        m_size = 0;
    }
    Leaf& operator[](std::uint32_t slot) { return m_chunks[slot >> kChunkBits][slot & (kChunkLeaves - 1)]; }
    const Leaf& operator[](std::uint32_t slot) const { return m_chunks[slot >> kChunkBits][slot & (kChunkLeaves - 1)]; }

private:
    IndexChunks<Leaf, kChunkLeaves> m_chunks;
    std::vector<std::uint32_t> m_free;
    std::uint32_t m_size = 0;
};

}  // namespace midi
