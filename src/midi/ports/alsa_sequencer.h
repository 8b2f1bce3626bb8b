// The ALSA sequencer side of the MIDI layer: one client of the program with an output port for
// each chosen output device (devices 1-31) and one input port that the chosen sources are
// connected to. Ports of other clients are known by name ("client:port"), since client numbers
// change between boots. Machines without /dev/snd/seq have no sequencer: open() says so.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/ports/device_output.h"

namespace midi {

struct SeqPortName {
    int client = 0;
    int port = 0;
    std::string name;  // "client name:port name"
};

class AlsaSequencer final : public DeviceOutput {
public:
    using InputHandler = std::function<void(std::span<const std::uint8_t>)>;

    // Null with the reason when there is no sequencer.
    static std::unique_ptr<AlsaSequencer> open(std::string* error = nullptr);
    ~AlsaSequencer() override;

    int clientId() const { return m_client; }
    // Ports of other clients that can receive (destinations) or send (sources), in the
    // sequencer's order.
    std::vector<SeqPortName> destinations() const;
    std::vector<SeqPortName> sources() const;

    // Output device `device` (1-31) sends to the destination of that name; false when it is gone.
    bool connectOutput(int device, const std::string& destination);
    void disconnectOutput(int device);
    bool isOpen(int device) const override;
    void send(int device, std::span<const std::uint8_t> bytes, std::int64_t dueNs) override;

    // The input port receives from the source of that name; false when it is gone.
    bool connectInput(const std::string& source);
    void disconnectInput(const std::string& source);
    // Starts the reader thread; every message arrives as its bytes. Active sensing is dropped.
    void startInput(InputHandler handler);
    void stopInput();
    // Our own ports, for connecting to them (tests connect our output to our input).
    int inputPort() const { return m_inputPort; }
    int outputPort(int device) const;
    std::string inputPortName() const;
    std::string outputPortName(int device) const;

private:
    AlsaSequencer() = default;
    std::vector<SeqPortName> listPorts(unsigned caps) const;
    bool findPort(const std::string& name, unsigned caps, int& client, int& port) const;
    void readLoop();

    void* m_seq = nullptr;  // snd_seq_t
    int m_client = -1;
    int m_inputPort = -1;
    std::array<int, kMaxOutputDevices> m_outputPorts{};
    std::array<void*, kMaxOutputDevices> m_encoders{};  // snd_midi_event_t per device
    std::mutex m_sendMutex;
    InputHandler m_handler;
    std::thread m_reader;
    std::atomic<bool> m_reading{false};
};

}  // namespace midi
