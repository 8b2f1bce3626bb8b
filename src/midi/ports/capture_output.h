// An output that keeps what it is sent, with the time it was due and the time it was sent, for
// tests and the timing benchmark.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "midi/ports/device_output.h"

namespace midi {

class TimerClock;

struct CapturedMessage {
    std::int64_t dueNs = 0;
    std::int64_t sentNs = 0;
    int device = 0;
    std::vector<std::uint8_t> bytes;
};

class CaptureOutput final : public DeviceOutput {
public:
    // `clock` stamps the send time; without one the send time is the due time.
    explicit CaptureOutput(const TimerClock* clock = nullptr, std::uint32_t openMask = 0xFFFFFFFFu)
        : m_clock(clock), m_openMask(openMask) {}

    bool isOpen(int device) const override { return device >= 0 && device < 32 && (m_openMask >> device & 1u); }
    void send(int device, std::span<const std::uint8_t> bytes, std::int64_t dueNs) override;

    std::vector<CapturedMessage> messages() const;
    void clear();
    void reserve(std::size_t n);

private:
    const TimerClock* m_clock;
    std::uint32_t m_openMask;
    mutable std::mutex m_mutex;
    std::vector<CapturedMessage> m_messages;
};

}  // namespace midi
