// Ports and devices through the chosen masks, and what a device choice leaves in the settings.
#include <gtest/gtest.h>

#include "midi/player/midi_recorder.h"
#include "midi/ports/device_masks.h"
#include "midi/ports/midi_input_devices.h"
#include "platform/app_settings.h"
#include "platform/settings.h"

namespace midi {
namespace {

TEST(DeviceMasks, PortsAndDevicesOfTheChosenBits) {
    const std::uint32_t mask = 0b1010;  // devices 1 and 3
    struct Case { int port, device; };
    for (const Case c : {Case{0, 1}, Case{1, 3}, Case{5, 3}})
        EXPECT_EQ(DeviceOfPort(c.port, mask, 8), c.device) << "port " << c.port;
    for (const Case c : {Case{1, 3}, Case{0, 2}, Case{0, 1}, Case{0, 4}, Case{0, 0}})
        EXPECT_EQ(PortOfDevice(c.device, mask), c.port) << "device " << c.device;
    // Devices past the count are not walked; an empty mask gives device and port 0.
    EXPECT_EQ(DeviceOfPort(1, mask, 2), 1);
    EXPECT_EQ(DeviceOfPort(0, 0, 8), 0);
    EXPECT_EQ(PortOfDevice(5, 0), 0);
    EXPECT_EQ(PortOfDevice(31, 0x80000001u), 1);
}

TEST(DeviceMasks, AChoiceKeepsAllBitsInTheSettingsAndTheLowByteForThePorts) {
    MidiDeviceNames names;
    names.inputs = {"Keys:0", "Pads:0"};
    for (int d = 1; d <= 10; ++d) names.outputs.push_back("Out" + std::to_string(d) + ":0");
    const std::uint32_t outputs = 1u << 10 | 1u << 2;  // devices 10 and 2
    StoreDeviceChoice(0b10, outputs, names);
    EXPECT_EQ(CMidiRecorder::StoredOutputMask(), outputs);
    EXPECT_EQ(CMidiRecorder::StoredInputMask(), 0b10u);
    EXPECT_EQ(MidiOutputPortMask(), 0b100);
    EXPECT_EQ(MidiInputDeviceMask(), 0b10);
    const platform::ApplicationSettings& app = platform::programSettings().application;
    EXPECT_EQ(app.midiInputMask(), 0b10u);
    EXPECT_EQ(app.midiOutputSelection(), outputs);

    // The sequencer numbers its ports anew: the stored names find the same devices again.
    std::vector<std::string> stored;
    for (const QString& n : platform::GetSettingString(63173).split(QLatin1Char('\n'))) stored.push_back(n.toStdString());
    std::vector<std::string> today = {std::string(), "New:0"};
    for (const std::string& n : names.outputs) today.push_back(n);
    EXPECT_EQ(maskFromStoredNames(outputs, stored, today), 1u << 11 | 1u << 3);
    StoreDeviceChoice(1, 1, {});  // players of later tests read the stored masks
}

}  // namespace
}  // namespace midi
