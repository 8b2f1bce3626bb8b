// The MIDI input devices: the sources the user chose (bit i of the input mask is source i of the
// sequencer's list) connected to the program's input port, and MIDI thru, which echoes what comes
// in to the output devices. Incoming messages are only echoed: nothing records them.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace midi {

class MidiInputBackend {
public:
    virtual ~MidiInputBackend() = default;
    // The sources that can be connected now, in a stable order.
    virtual std::vector<std::string> deviceNames() const = 0;
    virtual bool connect(const std::string& name) = 0;
    virtual void disconnect(const std::string& name) = 0;
};

class MidiInputDevices {
public:
    static constexpr int kMaxDevices = 16;

    // Without a backend (no sequencer) there are no devices.
    explicit MidiInputDevices(MidiInputBackend* backend) : m_backend(backend) {}

    int deviceCount() const;
    std::vector<std::string> deviceNames() const;
    // Makes exactly the devices of the mask open; a device that cannot be opened keeps its bit
    // clear (the user is told). Answers the open mask. The same mask again does nothing.
    std::uint32_t open(std::uint32_t mask);
    void close();
    std::uint32_t openMask() const { return m_openMask; }

private:
    MidiInputBackend* m_backend;
    std::uint32_t m_openMask = 0;
    std::vector<std::string> m_openNames;  // by bit, as they were when opened
};

// Where MIDI thru sends: set by the UI thread, read by the input thread as one snapshot.
class MidiThru {
public:
    // `channel` below 0 keeps the incoming channel; a device mask of 0 means device 0.
    void setTarget(bool on, std::uint32_t deviceMask, int channel);
    // The word (top byte 0x7F: to the mask) and the device mask for an incoming message; none when
    // thru is off, the message is active sensing or it is not a short message.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> route(std::span<const std::uint8_t> bytes) const;

private:
    std::atomic<std::uint64_t> m_target{0};
};

// Device choices are stored as a mask with the names of the devices it selected, since the
// sequencer numbers its clients anew at every boot. The mask of the same devices in today's list
// (stored bits whose name is gone are dropped); without stored names the mask stands as it is.
std::uint32_t maskFromStoredNames(std::uint32_t storedMask, const std::vector<std::string>& storedNames,
                                  const std::vector<std::string>& current);
// The names to store with a mask: one per bit up to the highest set, empty for clear bits.
std::vector<std::string> namesForMask(std::uint32_t mask, const std::vector<std::string>& current);

}  // namespace midi
