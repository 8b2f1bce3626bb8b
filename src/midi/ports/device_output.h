// The MIDI output devices as the clock sees them: device 0 is the built-in synthesiser, devices
// 1-31 the sequencer ports chosen by the user. Only the clock thread sends.
#pragma once

#include <cstdint>
#include <span>

namespace midi {

inline constexpr int kMaxOutputDevices = 32;

class DeviceOutput {
public:
    virtual ~DeviceOutput() = default;
    virtual bool isOpen(int device) const = 0;
    // One complete message (a short message, or a system-exclusive one). `dueNs` is the time the
    // message was due on the clock; outputs that render offline place it there.
    virtual void send(int device, std::span<const std::uint8_t> bytes, std::int64_t dueNs) = 0;
    // The device's left and right output as a share of its full level (0..1), for devices that
    // have an audio output of their own; others ignore it.
    virtual void setSideGains(int /*device*/, float /*left*/, float /*right*/) {}
};

}  // namespace midi
