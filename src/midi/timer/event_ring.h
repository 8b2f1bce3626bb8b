// The ring of timed events between the player (which puts them on the UI thread) and the clock
// thread (which takes them when they are due). Fixed capacity; all operations are thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "midi/timer/timer_event.h"

namespace midi {

class EventRing {
public:
    static constexpr int kDefaultCapacity = 4096;

    explicit EventRing(int capacity = kDefaultCapacity);

    int capacity() const { return static_cast<int>(m_slots.size()); }
    int size() const;
    bool isFull() const;
    bool isEmpty() const;
    // Above 0 forward, below 0 backward. Playback always runs forward.
    int direction() const { return 1; }

    // False when the ring is full.
    bool put(const TimerEvent& e);
    // The newest event put, if any was put since the ring was made.
    std::optional<TimerEvent> lastPut() const;

    std::optional<TimerEvent> front() const;
    std::optional<TimerEvent> take();
    void clear();

    // Called (without the ring's lock held) after every successful put: wakes the clock.
    void setPutListener(std::function<void()> listener);

private:
    mutable std::mutex m_mutex;
    std::vector<TimerEvent> m_slots;
    int m_head = 0;
    int m_count = 0;
    std::optional<TimerEvent> m_lastPut;
    std::function<void()> m_onPut;
};

using RingHandle = std::shared_ptr<EventRing>;

}  // namespace midi
