#include "app/console_commands.h"

#include <QWidget>
#include <memory>

#include "app/app_commands.h"
#include "app/first_paint.h"
#include "conversion/midi_link/linked_midi_windows.h"
#include "conversion/midi_link/midi_link_table.h"
#include "document/score_document.h"
#include "framework/command_target.h"
#include "midi/document/mid_doc.h"
#include "midi/ports/device_masks.h"
#include "midi/ports/port_settings.h"
#include "midi/ui/midi_document.h"
#include "model/score_model.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "playback_ui/console/console_score_hooks.h"
#include "playback_ui/console/mini_console.h"
#include "playback_ui/console/playback_console_dlg.h"
#include "playback_ui/console/score_console_hooks.h"
#include "playback_ui/midi_settings/instrument_settings_dialog.h"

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

// The consoles of the main window and the instrument settings, for a score's hidden document. The
// Mini Console is the main window's bar, shown and hidden by its View command.
class AppLinkedMidiWindows final : public conversion::LinkedMidiWindows {
public:
    AppLinkedMidiWindows(framework::CommandMap& commands, QWidget* mainWindow)
        : m_commands(commands), m_mainWindow(mainWindow) {}
    void ToggleConsole(bool mini) override {
        if (mini) m_commands.execute(cmd::kViewMiniConsole);
        else playback_ui::ToggleConsole(m_mainWindow);
    }
    bool IsConsoleShown(bool mini) const override {
        if (!mini) return playback_ui::PlaybackConsole() != nullptr;
        framework::CommandUpdate u(cmd::kViewMiniConsole);
        return m_commands.update(u) && u.check == 1;
    }
    bool ReloadConsole() override {
        playback_ui::CPlaybackConsoleDlg* console = playback_ui::PlaybackConsole();
        if (!console) return false;
        console->InitControls();
        return true;
    }
    bool EditInstrumentSettings(midi::CMidDoc& doc) override {
        return playback_ui::EditInstrumentSettings(doc, -1, -1, m_mainWindow);
    }

private:
    framework::CommandMap& m_commands;
    QWidget* m_mainWindow;
};

// The MIDI document the console command of the active window works on: a MIDI window's own, or
// a score window's hidden one, made current and (with `make`) made from the score when missing.
midi::CMidDoc* consoleDocumentOf(framework::Document* document, bool make = true) {
    if (auto* m = dynamic_cast<midi::MidiDocument*>(document)) return &m->midi();
    if (auto* s = dynamic_cast<document::CEMFDoc*>(document); s && s->scoreModel()) {
        store::ScoreContext* ctx = s->scoreModel()->GetContext();
        if (make) conversion::EnsureLinkedMidiCreated(s->scoreHeader(), ctx);
        return conversion::GetLinkedMidiDoc(s->scoreHeader(), ctx);
    }
    return nullptr;
}

// Shift and Ctrl held and the beep given: a score window's console command refreshes instead.
bool refreshAsked() {
    return platform::keyboard().isDown(platform::ModifierKey::Shift) &&
           platform::keyboard().isDown(platform::ModifierKey::Control) && platform::beeper().beep(platform::BeepKind::Ok);
}

// The score's MIDI takes its measures and timing from its events again (made first when missing),
// and its views and consoles show the result.
void refreshLinkedTiming(document::CEMFDoc& score) {
    store::ScoreContext* ctx = score.scoreModel()->GetContext();
    if (!conversion::RebuildLinkedTiming(score.scoreHeader(), ctx)) return;
    midi::CMidDoc* doc = conversion::GetLinkedMidiDoc(score.scoreHeader(), ctx);
    if (!doc) return;
    midi::CMidiHint hint;
    hint.track = midi::kNoTrack;
    doc->NotifyViews(nullptr, midi::kHintLengthChanged, &hint);
    if (!doc->IsSuppressed()) doc->NotifyConsoles(midi::kConsoleTrackStrips, midi::kHintLengthChanged, 0);
    conversion::ReloadConsoleOfCurrentMidi();
}

}  // namespace

void InstallConsoleCommands(framework::CommandMap& commands, QWidget* mainWindow,
                            std::function<framework::Document*()> activeDocument, std::function<void()> convertMidiToScore) {
    midi::installPortSettingsTable();
    midi::portSettingsTable().describeDevices(platform::loadString(kBuiltInSynthesiserText),
                                              midi::midiDeviceSource().names().outputs);
    // Installed with the main window's commands, not by the root: converting runs one of them.
    static AppConsoleHooks hooks(std::move(convertMidiToScore));
    playback_ui::setConsoleScoreHooks(&hooks);
    // The windows live as long as the main window whose commands and console they use.
    static std::unique_ptr<AppLinkedMidiWindows> windows;
    windows = std::make_unique<AppLinkedMidiWindows>(commands, mainWindow);
    conversion::installLinkedMidiWindows(windows.get());
    if (mainWindow)
        QObject::connect(mainWindow, &QObject::destroyed, [made = windows.get()] {
            if (windows.get() != made) return;
            conversion::installLinkedMidiWindows(nullptr);
            windows.reset();
        });
    commands.on(
        kCmdPlaybackConsole,
        [mainWindow, activeDocument] {
            framework::Document* active = activeDocument();
            // A score window's console plays the score's hidden document, made when missing.
            if (auto* s = dynamic_cast<document::CEMFDoc*>(active); s && s->scoreModel()) {
                if (refreshAsked()) {
                    refreshLinkedTiming(*s);
                    return;
                }
                store::ScoreContext* ctx = s->scoreModel()->GetContext();
                conversion::EnsureLinkedMidiCreated(s->scoreHeader(), ctx);
                if (conversion::ToggleLinkedConsole(s->scoreHeader(), ctx, false)) return;
            }
            if (midi::CMidDoc* doc = consoleDocumentOf(active)) midi::SetCurrentMidiDoc(doc);
            if (!playback_ui::PlaybackConsole() && !midi::CurrentMidiDoc()) return;
            playback_ui::ToggleConsole(mainWindow);
        },
        [activeDocument](framework::CommandUpdate& u) {
            // The button's state needs only the link: the score's MIDI, which grows with the score,
            // is made by the first update after the window's first paint.
            u.enable(playback_ui::PlaybackConsole() || consoleDocumentOf(activeDocument(), !BeforeFirstPaint()) != nullptr);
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
