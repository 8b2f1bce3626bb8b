// A value for each list key of a track, grown a page at a time: a large track's table is never
// copied whole on growth, and each page is touched once when it is made. Past the first pages,
// pages are index memory (huge pages): a large track's table is read at random.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "midi/objects/index_memory.h"
#include "midi/objects/midi_types.h"
#include "platform/address_sanitizer.h"

namespace midi {

template <class T>
class KeyTable {
public:
    static constexpr unsigned kPageBits = 12;
    static constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;

    explicit KeyTable(T unset) : m_unset(unset) {}
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;
    ~KeyTable() { clear(); }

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
        while (m_pages.size() <= page) addPage();
        return m_pages[page][key & (kPageSize - 1)];
    }
    void clear() {
        for (std::size_t i = m_heapPages.size(); i < m_pages.size(); ++i) giveIndexChunk(m_pages[i], kPageBytes);
        m_pages.clear();
        m_heapPages.clear();
    }

private:
    static constexpr std::size_t kPageBytes = sizeof(T) * kPageSize;
    static constexpr std::size_t kHeapPages = 4;

    void addPage() {
        m_pages.reserve(m_pages.size() + 1);
        // Under AddressSanitizer every page is the heap's, so that a read after clear is caught.
        if (QV_ADDRESS_SANITIZER || m_pages.size() < kHeapPages) {
            m_heapPages.push_back(std::make_unique_for_overwrite<T[]>(kPageSize));
            m_pages.push_back(m_heapPages.back().get());
        } else {
            // Values are plain integers and structs of them: the chunk's bytes hold them as they are.
            m_pages.push_back(static_cast<T*>(takeIndexChunk(kPageBytes)));
        }
        std::fill_n(m_pages.back(), kPageSize, m_unset);
    }

    std::vector<T*> m_pages;
    std::vector<std::unique_ptr<T[]>> m_heapPages;  // the first pages
    T m_unset;
};

}  // namespace midi
