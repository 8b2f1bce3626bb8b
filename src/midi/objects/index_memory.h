// Memory for the chunks of a large track's indexes (leaves, tables by list key), cut from 2 MiB
// regions shared by all indexes and asked to be backed by huge pages: these are read at random,
// and on small pages nearly every read also missed the address translation, besides a page fault
// per 4 KiB when first touched. Chunks given back serve the next index that takes one of their
// size; regions are never freed, as the event pool's slabs.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/address_sanitizer.h"

namespace midi {

// Aligned to a cache line; throws std::bad_alloc.
void* takeIndexChunk(std::size_t bytes);
void giveIndexChunk(void* chunk, std::size_t bytes) noexcept;

// Chunks of kCount values that never move once made. The first few come from the heap, so that
// small tracks hold no memory of the shared regions; later ones are index memory. T must be plain
// integers or structs of them: an index chunk's bytes hold them as they are.
template <class T, std::size_t kCount>
class IndexChunks {
public:
    IndexChunks() = default;
    IndexChunks(const IndexChunks&) = delete;
    IndexChunks& operator=(const IndexChunks&) = delete;
    ~IndexChunks() { clear(); }

    std::size_t size() const { return m_chunks.size(); }
    T* operator[](std::size_t chunk) const { return m_chunks[chunk]; }

    // The new chunk's values are not set.
    T* add() {
        m_chunks.reserve(m_chunks.size() + 1);
        // Under AddressSanitizer every chunk is the heap's, so that a read after clear is caught.
        if (QV_ADDRESS_SANITIZER || m_chunks.size() < kHeapChunks) {
            m_heapChunks.push_back(std::make_unique_for_overwrite<T[]>(kCount));
            m_chunks.push_back(m_heapChunks.back().get());
        } else {
            m_chunks.push_back(static_cast<T*>(takeIndexChunk(kBytes)));
        }
        return m_chunks.back();
    }
    void clear() {
        for (std::size_t i = m_heapChunks.size(); i < m_chunks.size(); ++i) giveIndexChunk(m_chunks[i], kBytes);
        m_chunks.clear();
        m_heapChunks.clear();
    }

private:
    static constexpr std::size_t kBytes = sizeof(T) * kCount;
    static constexpr std::size_t kHeapChunks = 4;

    std::vector<T*> m_chunks;
    std::vector<std::unique_ptr<T[]>> m_heapChunks;  // the first chunks
};

}  // namespace midi
