#include "app/console_commands.h"

#include "conversion/midi_link/midi_link_table.h"
#include "document/score_document.h"
#include "framework/command_target.h"
#include "midi/document/mid_doc.h"
#include "midi/ports/device_masks.h"
#include "midi/ports/port_settings.h"
#include "midi/ui/midi_document.h"
#include "model/score_model.h"
#include "platform/strings.h"
#include "playback_ui/console/console_score_hooks.h"
#include "playback_ui/console/mini_console.h"
#include "playback_ui/console/playback_console_dlg.h"
#include "playback_ui/console/score_console_hooks.h"

namespace app {
namespace {

constexpr std::uint32_t kBuiltInSynthesiserText = 24704;

class AppConsoleHooks final : public playback_ui::ScoreConsoleHooks {
public:
    explicit AppConsoleHooks(std::function<void()> convert) : m_convert(std::move(convert)) {}
    void ConvertToScore(midi::CMidDoc&) override {
        if (m_convert) m_convert();
    }

private:
    std::function<void()> m_convert;
};

// The MIDI document the console command of the active window works on: a MIDI window's own, or
// a score window's hidden one (made when missing).
midi::CMidDoc* consoleDocumentOf(framework::Document* document) {
    if (auto* m = dynamic_cast<midi::MidiDocument*>(document)) return &m->midi();
    if (auto* s = dynamic_cast<document::CEMFDoc*>(document); s && s->scoreModel()) {
        store::ScoreContext* ctx = s->scoreModel()->GetContext();
        conversion::EnsureLinkedMidiCreated(s->scoreHeader(), ctx);
        return conversion::GetLinkedMidiDoc(s->scoreHeader(), ctx);
    }
    return nullptr;
}

}  // namespace

void InstallConsoleCommands(framework::CommandMap& commands, QWidget* mainWindow,
                            std::function<framework::Document*()> activeDocument, std::function<void()> convertMidiToScore) {
    midi::installPortSettingsTable();
    midi::portSettingsTable().describeDevices(platform::loadString(kBuiltInSynthesiserText),
                                              midi::midiDeviceSource().names().outputs);
    static AppConsoleHooks hooks(std::move(convertMidiToScore));
    playback_ui::setConsoleScoreHooks(&hooks);
    commands.on(
        kCmdPlaybackConsole,
        [mainWindow, activeDocument] {
            if (midi::CMidDoc* doc = consoleDocumentOf(activeDocument())) midi::SetCurrentMidiDoc(doc);
            if (!playback_ui::PlaybackConsole() && !midi::CurrentMidiDoc()) return;
            playback_ui::ToggleConsole(mainWindow);
        },
        [activeDocument](framework::CommandUpdate& u) {
            u.enable(playback_ui::PlaybackConsole() || consoleDocumentOf(activeDocument()) != nullptr);
            u.setCheck(playback_ui::PlaybackConsole() != nullptr);
        });
    // The Mini Console's speed slider acts on whichever MIDI document is current.
    commands.on(playback_ui::kIdSpringSlider, [] {},
                [](framework::CommandUpdate& u) { u.enable(midi::CurrentMidiDoc() != nullptr); });
}

void ShowConsoleOfOpenedMidiFile(framework::Document* document, QWidget* mainWindow) {
    auto* m = dynamic_cast<midi::MidiDocument*>(document);
    if (!m) return;
    midi::SetCurrentMidiDoc(&m->midi());
    playback_ui::ShowPlaybackConsole(mainWindow, true, false);
}

}  // namespace app
