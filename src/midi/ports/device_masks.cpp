/*
 * Keeps the chosen device masks for the running program and converts between a device number and
 * its rank among the set bits. The masks are read from the recorder's stored values on first use,
 * unless a setter has filled them before, and are answered from memory afterwards. Storing a
 * choice writes the settings first and replaces the masks in memory last, so later port lookups
 * follow the new choice.
 */
#include "midi/ports/device_masks.h"

#include <QStringList>
#include <algorithm>
#include <bit>
#include <optional>

#include "midi/player/midi_recorder.h"
#include "midi/ports/midi_input_devices.h"
#include "midi/ports/port_settings.h"
#include "platform/app_settings.h"
#include "platform/midi_clock.h"
#include "platform/settings.h"

namespace midi {
namespace {

constexpr std::uint32_t kInputNamesSettingId = 63172;
constexpr std::uint32_t kOutputNamesSettingId = 63173;
constexpr int kMaskBits = 32;

struct ChosenMasks {
    std::uint8_t input = 1;
    std::uint8_t output = 1;
};

// Empty means not read yet, which a mask of 0 could not express, since 0 is a choice too.
std::optional<ChosenMasks>& chosen() {
    static std::optional<ChosenMasks> masks;
    return masks;
}

const ChosenMasks& chosenMasks() {
    if (!chosen())
        chosen() = ChosenMasks{static_cast<std::uint8_t>(CMidiRecorder::StoredInputMask() & 0xFF),
                               static_cast<std::uint8_t>(CMidiRecorder::StoredOutputMask() & 0xFF)};
    return *chosen();
}

class NoDevices final : public MidiDeviceSource {
public:
    MidiDeviceNames names() const override { return {}; }
};

NoDevices g_noDevices;
// Never null: installing null puts the empty source back.
MidiDeviceSource* g_source = &g_noDevices;

QString joinNames(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& n : names) list << QString::fromStdString(n);
    return list.join(QLatin1Char('\n'));
}

}  // namespace

std::uint8_t MidiInputDeviceMask() { return chosenMasks().input; }
std::uint8_t MidiOutputPortMask() { return chosenMasks().output; }

void SetChosenDeviceMasks(std::uint32_t inputMask, std::uint32_t outputMask) {
    chosen() = ChosenMasks{static_cast<std::uint8_t>(inputMask & 0xFF), static_cast<std::uint8_t>(outputMask & 0xFF)};
}

// Counts the set bits upward in n until the port-th is met. With mask 0b1010 and four devices,
// port 0 gives device 1 and port 1 gives device 3; port 5 runs out of bits and gives the last one
// seen, 3.
int DeviceOfPort(int port, std::uint32_t mask, int deviceCount) {
    int last = 0;
    int n = 0;
    for (int d = 0; d < std::min(deviceCount, kMaskBits); ++d) {
        if (!(mask >> d & 1u)) continue;
        if (n++ == port) return d;
        last = d;
    }
    return last;
}

int PortOfDevice(int device, std::uint32_t mask) {
    if (mask == 0 || device < 0 || device >= kMaskBits || device >= static_cast<int>(std::bit_width(mask))) return 0;
    // Keeps bits 0 to `device`: for device 3 and mask 0b1010 both set bits remain, so the port is
    // 1. A device that is not chosen gets the port of the nearest chosen one below it.
    const std::uint32_t upTo = device == kMaskBits - 1 ? mask : mask & ((2u << device) - 1);
    return std::max(0, std::popcount(upTo) - 1);
}

int GetDeviceOfPort(int port, bool input) {
    return input ? DeviceOfPort(port, MidiInputDeviceMask(), platform::midiInputDeviceCount())
                 : DeviceOfPort(port, MidiOutputPortMask(), portSettingsTable().portCount());
}

int GetPortOfDevice(int device, bool input) {
    return PortOfDevice(device, input ? MidiInputDeviceMask() : MidiOutputPortMask());
}

MidiDeviceSource& midiDeviceSource() { return *g_source; }

MidiDeviceSource* installMidiDeviceSource(MidiDeviceSource* source) {
    // The empty source is reported as null, so passing the result back to this function restores
    // the earlier state.
    MidiDeviceSource* previous = g_source == &g_noDevices ? nullptr : g_source;
    g_source = source ? source : &g_noDevices;
    return previous;
}

void StoreDeviceChoice(std::uint32_t inputMask, std::uint32_t outputMask, const MidiDeviceNames& names) {
    CMidiRecorder::StoreDeviceMasks(inputMask, outputMask);
    // The output names start at device 1, so an empty name goes in front to make each index equal
    // its mask bit.
    std::vector<std::string> outputs{std::string()};
    outputs.insert(outputs.end(), names.outputs.begin(), names.outputs.end());
    platform::SetSettingString(kInputNamesSettingId, joinNames(namesForMask(inputMask, names.inputs)));
    platform::SetSettingString(kOutputNamesSettingId, joinNames(namesForMask(outputMask, outputs)));
    // The application settings keep a copy that nothing reads back.
    platform::ApplicationSettings& app = platform::programSettings().application;
    app.setMidiInputMask(inputMask);
    app.setMidiOutputSelection(outputMask);
    SetChosenDeviceMasks(inputMask, outputMask);
}

}  // namespace midi
