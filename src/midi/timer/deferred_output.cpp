/*
 * Forwards messages to an output built late, by a background thread or by the first caller that
 * cannot go on without it. One mutex guards the started and made flags, the held messages and the
 * gains. The factory runs outside that mutex, so other threads can keep queueing meanwhile.
 */
#include "midi/timer/deferred_output.h"

namespace midi {
namespace {

// A note-on with velocity 0 is a note-off in MIDI, so it may be held like any other message.
bool sounds(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] != 0;
}

}  // namespace

DeferredOutput::~DeferredOutput() {
    if (m_thread.joinable()) m_thread.join();
}

void DeferredOutput::preload() {
    std::lock_guard lock(m_mutex);
    if (m_started) return;
    m_started = true;
    m_thread = std::thread([this] { make(); });
}

DeviceOutput* DeferredOutput::get() {
    // One caller builds or joins while the others block here; m_started, shared with preload(),
    // decides which, so the factory is not run twice.
    std::call_once(m_ready, [this] {
        bool here = false;
        {
            std::lock_guard lock(m_mutex);
            here = !m_started;
            m_started = true;
        }
        if (here) make();
        else m_thread.join();
    });
    return m_output.get();
}

bool DeferredOutput::isOpen(int device) const {
    std::lock_guard lock(m_mutex);
    return !m_made || (m_output && m_output->isOpen(device));
}

void DeferredOutput::send(int device, std::span<const std::uint8_t> bytes, std::int64_t dueNs) {
    {
        std::lock_guard lock(m_mutex);
        if (m_made) {
            if (m_output) m_output->send(device, bytes, dueNs);
            return;
        }
        // A note-on, or any message once 4096 are held, falls through to get(), outside this lock
        // because make() takes it too.
        if (!sounds(bytes) && m_held.size() < kMaxHeld) {
            m_held.push_back({device, dueNs, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
            return;
        }
    }
    // Made by now, with everything held before this message handed over.
    if (DeviceOutput* output = get()) output->send(device, bytes, dueNs);
}

void DeferredOutput::setSideGains(int device, float left, float right) {
    if (device < 0 || device >= kMaxOutputDevices) return;
    std::lock_guard lock(m_mutex);
    if (m_made) {
        if (m_output) m_output->setSideGains(device, left, right);
        return;
    }
    m_heldGains[static_cast<std::size_t>(device)] = std::pair(left, right);
}

void DeferredOutput::make() {
    std::unique_ptr<DeviceOutput> output = m_make();
    // Publishing and handing over under one lock keeps the order: a concurrent send() either got
    // into m_held before this or waits and follows the held messages.
    std::lock_guard lock(m_mutex);
    m_output = std::move(output);
    m_made = true;
    if (m_output) {
        for (const Held& h : m_held) m_output->send(h.device, h.bytes, h.dueNs);
        for (int d = 0; d < kMaxOutputDevices; ++d)
            if (const auto& gains = m_heldGains[static_cast<std::size_t>(d)])
                m_output->setSideGains(d, gains->first, gains->second);
    }
    m_held = {};
}

}  // namespace midi
