/*
 * Supplies the current time and a wait that ends at a deadline or when woken, for real time and
 * for time moved by hand.
 */
#include "midi/timer/timer_clock.h"

#include <chrono>

namespace midi {

std::int64_t SteadyTimerClock::nowNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyTimerClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                 std::int64_t deadlineNs, const std::function<bool()>& woken) {
    // The largest 64-bit value means no deadline, so only the predicate can end this wait.
    if (deadlineNs == kNeverNs) {
        cv.wait(lock, woken);
        return;
    }
    const std::chrono::steady_clock::time_point at{std::chrono::nanoseconds(deadlineNs)};
    cv.wait_until(lock, at, woken);
}

void ManualTimerClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                 std::int64_t deadlineNs, const std::function<bool()>& woken) {
    if (nowNs() >= deadlineNs) return;
    // set() and advance() do not notify the condition variable, so the wait is short and the
    // caller must check the time again.
    cv.wait_for(lock, std::chrono::milliseconds(1), woken);
}

}  // namespace midi
