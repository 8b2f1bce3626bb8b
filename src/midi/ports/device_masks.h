// The chosen MIDI devices: the input devices listened to and the output devices played through,
// each a mask (bit d: device d). The chosen devices of one direction, counted in device order from
// 0, are that direction's ports. The settings keep all 32 bits with the names of the devices they
// chose; the port lists work on the low 8 bits only, so they see devices 0-7.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace midi {

// The low bytes of the chosen masks (read from the settings on first use).
std::uint8_t MidiInputDeviceMask();
std::uint8_t MidiOutputPortMask();
void SetChosenDeviceMasks(std::uint32_t inputMask, std::uint32_t outputMask);

// The device of the port-th chosen device among `deviceCount`; the last chosen one when fewer are
// chosen; 0 with none.
int DeviceOfPort(int port, std::uint32_t mask, int deviceCount);
// The number of chosen devices up to and including `device`, minus 1 (never below 0); 0 past the
// highest chosen device or with none.
int PortOfDevice(int device, std::uint32_t mask);
// The same over the chosen masks and the device counts of the bound MIDI layer.
int GetDeviceOfPort(int port, bool input);
int GetPortOfDevice(int device, bool input);

// The devices the user can choose now: the input sources, and the output devices from device 1 on
// (device 0 is the built-in synthesiser, which is always there).
struct MidiDeviceNames {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

// Where the device list comes from: the MIDI layer installs its own; tests install a fake one.
class MidiDeviceSource {
public:
    virtual ~MidiDeviceSource() = default;
    virtual MidiDeviceNames names() const = 0;
    // Makes the output devices of the mask play (device 0 is always open).
    virtual void openOutputs(std::uint32_t mask) { (void)mask; }
};
MidiDeviceSource& midiDeviceSource();
// Not owned; null restores the source without devices. Answers the previous one.
MidiDeviceSource* installMidiDeviceSource(MidiDeviceSource* source);

// Stores a choice in the settings: both masks ("Midi Devs"), the names of the devices they chose
// (the sequencer numbers its ports anew at every start) and the copy in the application settings.
void StoreDeviceChoice(std::uint32_t inputMask, std::uint32_t outputMask, const MidiDeviceNames& names);

}  // namespace midi
