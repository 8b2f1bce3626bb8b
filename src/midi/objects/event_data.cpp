/*
 * Keeps an event's bytes in a small array inside the object or, above kInlineBytes, in a heap
 * block; a set m_outside tells data() which of them to return.
 */
#include "midi/objects/event_data.h"

#include <algorithm>
#include <new>

namespace midi {

EventData::EventData(const EventData& other) : m_length(other.m_length), m_inline(other.m_inline) {
    if (other.m_outside) {
        m_outside.reset(new std::uint8_t[static_cast<std::size_t>(m_length)]);
        std::copy_n(other.m_outside.get(), m_length, m_outside.get());
    }
}

EventData& EventData::operator=(const EventData& other) {
    if (this != &other) {
        // Copying the block may throw, so it comes first, while the old data is still whole.
        EventData copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool EventData::allocate(int length) {
    if (length < 0) return false;
    std::unique_ptr<std::uint8_t[]> block;
    // A length of 4 stays inline, 5 takes a block; members change only once it exists.
    if (length > kInlineBytes) {
        block.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length)]());
        if (!block) return false;
    }
    m_outside = std::move(block);
    m_inline.fill(0);
    m_length = length;
    return true;
}

bool EventData::assign(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    // This frees or zeroes the old bytes before the copy, so the source must not view this
    // object's own data.
    if (!allocate(static_cast<int>(bytes.size()))) return false;
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), data());
    return true;
}

void EventData::clear() {
    m_outside.reset();
    m_inline.fill(0);
    m_length = 0;
}

const std::uint8_t* EventData::data() const {
    if (m_length == 0) return nullptr;
    return m_outside ? m_outside.get() : m_inline.data();
}

std::uint8_t* EventData::data() {
    if (m_length == 0) return nullptr;
    return m_outside ? m_outside.get() : m_inline.data();
}

}  // namespace midi
