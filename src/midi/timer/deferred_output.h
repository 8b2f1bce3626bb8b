// A device output made on first use or ahead of it on a thread of its own: the built-in
// synthesiser loads its sound font for a few hundred milliseconds, which opening a score need not
// wait for. A note-on waits for the output, so a note asked for always sounds; everything else
// sent before it is made (a score's opening resets the channels and the port levels) is held and
// handed to it, in order, once it is made.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "midi/ports/device_output.h"

namespace midi {

class DeferredOutput final : public DeviceOutput {
public:
    // `make` may return null (the output could not be made): the output then stays closed.
    using Factory = std::function<std::unique_ptr<DeviceOutput>()>;
    explicit DeferredOutput(Factory make) : m_make(std::move(make)) {}
    ~DeferredOutput() override;
    DeferredOutput(const DeferredOutput&) = delete;
    DeferredOutput& operator=(const DeferredOutput&) = delete;

    // Starts making the output on its own thread unless that has started.
    void preload();
    // The output (waiting for it to be made, or making it here), or null when it could not be made.
    DeviceOutput* get();

    // Open until the output has failed to be made; asking never waits.
    bool isOpen(int device) const override;
    void send(int device, std::span<const std::uint8_t> bytes, std::int64_t dueNs) override;
    void setSideGains(int device, float left, float right) override;

private:
    struct Held {
        int device;
        std::int64_t dueNs;
        std::vector<std::uint8_t> bytes;
    };
    // Past this many held messages a send waits for the output rather than hold more.
    static constexpr std::size_t kMaxHeld = 4096;

    void make();

    Factory m_make;
    mutable std::mutex m_mutex;
    bool m_started = false;
    bool m_made = false;  // under m_mutex; m_output is final once set
    std::thread m_thread;
    std::once_flag m_ready;
    std::unique_ptr<DeviceOutput> m_output;
    std::vector<Held> m_held;
    std::array<std::optional<std::pair<float, float>>, kMaxOutputDevices> m_heldGains;
};

}  // namespace midi
