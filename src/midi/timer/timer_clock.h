// The time source of the MIDI clock: the steady clock in the program, a clock moved by hand in
// tests and offline renders. Times are nanoseconds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>

namespace midi {

inline constexpr std::int64_t kNeverNs = std::numeric_limits<std::int64_t>::max();

class TimerClock {
public:
    virtual ~TimerClock() = default;
    virtual std::int64_t nowNs() const = 0;
    // Blocks on `cv` (whose mutex `lock` holds) until the deadline passes or `woken` answers true.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t deadlineNs,
                           const std::function<bool()>& woken) = 0;
};

class SteadyTimerClock final : public TimerClock {
public:
    std::int64_t nowNs() const override;
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t deadlineNs,
                   const std::function<bool()>& woken) override;
};

// Time stands still until the test moves it; a waiting clock thread looks again every
// millisecond of real time.
class ManualTimerClock final : public TimerClock {
public:
    explicit ManualTimerClock(std::int64_t startNs = 0) : m_now(startNs) {}
    std::int64_t nowNs() const override { return m_now.load(); }
    void set(std::int64_t ns) { m_now.store(ns); }
    void advance(std::int64_t ns) { m_now.fetch_add(ns); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t deadlineNs,
                   const std::function<bool()>& woken) override;

private:
    std::atomic<std::int64_t> m_now;
};

}  // namespace midi
