/*
 * Appends a copy of each message to a list under a mutex, for the reading side to copy out.
 */
#include "midi/ports/capture_output.h"

#include "midi/timer/timer_clock.h"

namespace midi {

void CaptureOutput::send(int device, std::span<const std::uint8_t> bytes, std::int64_t dueNs) {
    // Read before the lock is taken, so that waiting for the mutex does not count into the send
    // time.
    const std::int64_t sent = m_clock ? m_clock->nowNs() : dueNs;
    std::lock_guard lock(m_mutex);
    m_messages.push_back({dueNs, sent, device, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
}

std::vector<CapturedMessage> CaptureOutput::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

void CaptureOutput::clear() {
    std::lock_guard lock(m_mutex);
    m_messages.clear();
}

void CaptureOutput::reserve(std::size_t n) {
    std::lock_guard lock(m_mutex);
    m_messages.reserve(n);
}

}  // namespace midi
