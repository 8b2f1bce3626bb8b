// A value for each list key of a track, grown a page at a time: a large track's table is never
// copied whole on growth, and each page is touched once when it is made. Past the first pages,
// pages are index memory (huge pages): a large track's table is read at random.
#pragma once

#include <algorithm>
#include <cstddef>

#include "midi/objects/index_memory.h"
#include "midi/objects/midi_types.h"

namespace midi {

template <class T>
class KeyTable {
public:
    static constexpr unsigned kPageBits = 12;
    static constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;

    explicit KeyTable(T unset) : m_unset(unset) {}
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;

    // The value of the key; null for a key beyond the pages made so far (its value is unset).
    T* find(ListKey key) {
        const std::size_t page = key >> kPageBits;
        return page < m_pages.size() ? &m_pages[page][key & (kPageSize - 1)] : nullptr;
    }
    const T* find(ListKey key) const { return const_cast<KeyTable*>(this)->find(key); }
    T get(ListKey key) const {
        const T* value = find(key);
        return value ? *value : m_unset;
    }
    // The value of the key, making the pages up to it.
    T& at(ListKey key) {
        const std::size_t page = key >> kPageBits;
        while (m_pages.size() <= page) std::fill_n(m_pages.add(), kPageSize, m_unset);
        return m_pages[page][key & (kPageSize - 1)];
    }
    void clear() { m_pages.clear(); }

private:
    IndexChunks<T, kPageSize> m_pages;
    T m_unset;
};

}  // namespace midi
