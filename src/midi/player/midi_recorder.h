// CMidiRecorder: the MIDI input side of a document. It keeps the input-device mask chosen in the
// Midi Devices settings and reopens the devices with it; incoming MIDI is only echoed (MIDI thru),
// nothing is recorded.
#pragma once

#include <cstdint>

namespace midi {

class CMidiRecorder {
public:
    CMidiRecorder();

    std::uint32_t GetInputMask() const { return m_inputMask; }
    // Stores the mask and reopens exactly those input devices.
    void SetInputMask(std::uint32_t mask);

    // The masks kept in the settings ("Midi Devs": "InpDevs", "OutDevs"; 1 when none is stored).
    static std::uint32_t StoredInputMask();
    static std::uint32_t StoredOutputMask();
    // Stores both masks (the Midi Devices command).
    static void StoreDeviceMasks(std::uint32_t inputMask, std::uint32_t outputMask);

private:
    std::uint32_t m_inputMask;
};

}  // namespace midi
