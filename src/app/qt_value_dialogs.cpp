/*
 * Connects the framework's requests for values to the dialogs that ask for them, and keeps no
 * state between calls. The caller's variables go in by reference, so an answer lands in them, and
 * the bool tells whether there was one. The owner window is looked up on each call; it is null
 * while no window of the program is active, and the dialog then has no parent.
 */
#include "app/qt_value_dialogs.h"

#include <QApplication>

#include "dialogs/navigation/go_to_dialog.h"
#include "dialogs/navigation/score_header_dialog.h"
#include "dialogs/navigation/tempo_dialog.h"
#include "playback_ui/midi_settings/midi_devices_dialog.h"
#include "playback_ui/midi_settings/play_range_dialog.h"
#include "view/colour_dialog.h"

namespace app {

bool QtValueDialogs::askPlayRange(framework::PlayRangeRequest& r) {
    return playback_ui::RunPlayRangeDialog(r, QApplication::activeWindow());
}

bool QtValueDialogs::askGoTo(framework::GoToRequest& r) { return dialogs::RunGoToDialog(r, QApplication::activeWindow()); }

bool QtValueDialogs::askStartingMeasure(int& number) {
    return dialogs::RunStartingMeasureDialog(number, QApplication::activeWindow());
}

bool QtValueDialogs::askScoreHeader(framework::ScoreHeaderRequest& r) {
    return dialogs::RunScoreHeaderDialog(r, QApplication::activeWindow());
}

bool QtValueDialogs::askColour(std::uint32_t& colour) {
    const std::optional<std::uint32_t> chosen = view::ChooseColour(colour, QApplication::activeWindow());
    // Without a choice the caller's colour stays as it was, and the answer is false.
    if (chosen) colour = *chosen;
    return chosen.has_value();
}

bool QtValueDialogs::askTempo(framework::TempoRequest& r) { return dialogs::RunTempoDialog(r, QApplication::activeWindow()); }

bool QtValueDialogs::askMidiDevices(std::uint32_t& inputMask, std::uint32_t& outputMask) {
    return playback_ui::RunMidiDevicesDialog(inputMask, outputMask, QApplication::activeWindow());
}

}  // namespace app
