/*
 * Connects the instrument settings dialog to its three ways in: the consoles, the Instrument
 * Templates dialog and the menu command. The first two open it over everything, while the command
 * starts from the active MIDI document's current port and channel when both are set.
 */
#include "app/midi_settings_commands.h"

#include "conversion/midi_link/midi_link_table.h"
#include "dialogs/structure/instrument_templates.h"
#include "framework/command_target.h"
#include "midi/document/mid_doc.h"
#include "midi/ui/midi_document.h"
#include "model/score_model.h"
#include "playback_ui/console/console_score_hooks.h"
#include "playback_ui/midi_settings/instrument_settings_dialog.h"

namespace app {

// The handlers keep mainWindow as a plain pointer, so the window must outlive them. activeDocument
// is copied and asked anew at each use.
void InstallMidiSettingsCommands(framework::CommandMap& commands, QWidget* mainWindow,
                                 std::function<framework::Document*()> activeDocument) {
    // The consoles' Set Instrument opens the same dialog over every port and bank.
    playback_ui::SetInstrumentSettingsEditor([mainWindow](midi::CMidDoc& doc, int, int) {
        return playback_ui::EditInstrumentSettings(doc, -1, -1, mainWindow);
    });
    // The Instrument Templates' Instrument Settings button: the score's hidden document, every port
    // and bank.
    dialogs::InstrumentSettingsOpener() = [](model::ScoreModel& score) {
        conversion::EditLinkedInstrumentSettings(score.GetHeader(), score.GetContext());
    };
    commands.on(
        kCmdInstrumentSettings,
        [mainWindow, activeDocument] {
            // The cast gives null both for no document and for one of another kind.
            auto* document = dynamic_cast<midi::MidiDocument*>(activeDocument());
            if (!document) return;
            midi::CMidDoc& doc = document->midi();
            const int channel = doc.GetCurrentChannel();
            const int port = doc.GetCurrentPort();
            if (channel < 0 || port < 0) {
                playback_ui::EditInstrumentSettings(doc, -1, -1, mainWindow);
                return;
            }
            // The port goes above the four channel bits: port 2, channel 5 gives 32 | 5 = 37.
            const int key = port << 4 | (channel & 15);
            playback_ui::EditInstrumentSettings(doc, key, doc.GetChannelState(key).bank, mainWindow);
        },
        [activeDocument](framework::CommandUpdate& u) {
            u.enable(dynamic_cast<midi::MidiDocument*>(activeDocument()) != nullptr);
        });
}

}  // namespace app
