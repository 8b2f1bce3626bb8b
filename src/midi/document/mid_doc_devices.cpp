// The Midi Devices command of a MIDI document.
#include "framework/value_dialogs.h"
#include "midi/document/mid_doc.h"
#include "midi/player/midi_player.h"
#include "midi/player/midi_recorder.h"
#include "midi/ports/device_masks.h"
#include "midi/ports/port_settings.h"
#include "midi/timer/timer_event.h"

namespace midi {
namespace {

// The consoles rebuild their strips (and with them the port lists) on this hint.
constexpr int kHintTracksRebuilt = 14;

}  // namespace

CMidiRecorder& CMidDoc::GetRecorder() {
    if (!m_recorder) m_recorder = std::make_unique<CMidiRecorder>();
    return *m_recorder;
}

bool CMidDoc::CanChooseMidiDevices() const { return !m_player->IsPlaying(); }

void CMidDoc::OnMidiDevices() {
    if (!CanChooseMidiDevices()) return;
    std::uint32_t inputMask = GetRecorder().GetInputMask();
    std::uint32_t outputMask = m_outputMask;
    if (!framework::valueDialogs().askMidiDevices(inputMask, outputMask)) return;
    ApplyMidiDevices(inputMask, outputMask);
}

void CMidDoc::ApplyMidiDevices(std::uint32_t inputMask, std::uint32_t outputMask) {
    if (outputMask == 0) outputMask = 1;  // something always plays
    // Nothing records from the inputs, so they can always be reopened.
    GetRecorder().SetInputMask(inputMask);
    const MidiDeviceNames names = midiDeviceSource().names();
    StoreDeviceChoice(inputMask, outputMask, names);
    midiDeviceSource().openOutputs(outputMask);
    portSettingsTable().describeDevices(portSettingsTable().row(0).name, names.outputs);
    m_player->SetOutputMask(outputMask);
    m_outputMask = outputMask;
    SetCurrentChannel(-1, -1);
    RemapTracksToSelectedPorts();
    NotifyConsoles(kConsoleTrackStrips, kHintTracksRebuilt, 0);
    timerLibrary().midiMessage(std::uint32_t{timer_command::kOutputMask} << 24, outputMask);
}

}  // namespace midi
