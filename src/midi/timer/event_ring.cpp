/*
 * A circular buffer under one mutex: put() writes behind the newest event, take() removes the
 * oldest, and both wrap at the capacity. A capacity below 1 becomes 1, so the modulo never divides
 * by zero.
 */
#include "midi/timer/event_ring.h"

#include <algorithm>

namespace midi {

EventRing::EventRing(int capacity) : m_slots(static_cast<std::size_t>(std::max(capacity, 1))) {}

int EventRing::size() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

bool EventRing::isFull() const {
    std::lock_guard lock(m_mutex);
    return m_count == capacity();
}

bool EventRing::isEmpty() const {
    std::lock_guard lock(m_mutex);
    return m_count == 0;
}

bool EventRing::put(const TimerEvent& e) {
    std::function<void()> listener;
    {
        std::lock_guard lock(m_mutex);
        if (m_count == capacity()) return false;
        // With capacity 4, head 3 and count 2, the slots in use are 3 and 0, and the new event
        // goes to (3 + 2) % 4 = 1.
        m_slots[static_cast<std::size_t>((m_head + m_count) % capacity())] = e;
        ++m_count;
        // Kept apart from the slots, so lastPut() still answers after the event was taken or the
        // ring cleared.
        m_lastPut = e;
        listener = m_onPut;
    }
    // Called through a copy, so the listener may itself use the ring without deadlock.
    if (listener) listener();
    return true;
}

std::optional<TimerEvent> EventRing::lastPut() const {
    std::lock_guard lock(m_mutex);
    return m_lastPut;
}

std::optional<TimerEvent> EventRing::front() const {
    std::lock_guard lock(m_mutex);
    if (m_count == 0) return std::nullopt;
    return m_slots[static_cast<std::size_t>(m_head)];
}

std::optional<TimerEvent> EventRing::take() {
    std::lock_guard lock(m_mutex);
    if (m_count == 0) return std::nullopt;
    const TimerEvent e = m_slots[static_cast<std::size_t>(m_head)];
    m_head = (m_head + 1) % capacity();
    --m_count;
    return e;
}

void EventRing::clear() {
    std::lock_guard lock(m_mutex);
    m_head = m_count = 0;
}

void EventRing::setPutListener(std::function<void()> listener) {
    std::lock_guard lock(m_mutex);
    m_onPut = std::move(listener);
}

}  // namespace midi
