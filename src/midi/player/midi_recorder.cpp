/*
 * Links two integer settings with the open MIDI input devices. Construction only reads the stored
 * input mask, SetInputMask opens devices without saving, and StoreDeviceMasks saves without
 * opening, so a lasting change of input takes both calls.
 */
#include "midi/player/midi_recorder.h"

#include <QCoreApplication>

#include "platform/midi_clock.h"
#include "platform/settings.h"

namespace midi {
namespace {

constexpr std::uint32_t kInputMaskSettingId = 63170;
constexpr std::uint32_t kOutputMaskSettingId = 63171;

}  // namespace

CMidiRecorder::CMidiRecorder() : m_inputMask(StoredInputMask()) {}

void CMidiRecorder::SetInputMask(std::uint32_t mask) {
    m_inputMask = mask;
    platform::OpenMidiInDevices(mask);
}

// Without an application (command-line tools) there are no settings: the default device.
std::uint32_t CMidiRecorder::StoredInputMask() {
    if (!QCoreApplication::instance()) return 1;
    return static_cast<std::uint32_t>(platform::GetSettingInt(kInputMaskSettingId));
}

std::uint32_t CMidiRecorder::StoredOutputMask() {
    if (!QCoreApplication::instance()) return 1;
    return static_cast<std::uint32_t>(platform::GetSettingInt(kOutputMaskSettingId));
}

// The masks are stored as signed integers: one with bit 31 set is saved as a negative number, and
// the cast on reading gives the same bits back.
void CMidiRecorder::StoreDeviceMasks(std::uint32_t inputMask, std::uint32_t outputMask) {
    platform::SetSettingInt(kInputMaskSettingId, static_cast<int>(inputMask));
    platform::SetSettingInt(kOutputMaskSettingId, static_cast<int>(outputMask));
}

}  // namespace midi
