/*
 * Connects the main frame's palette commands and stored playback, drum and transpose settings to
 * the subsystems that carry them out. Most methods pass straight on to the one palette manager or
 * to the conversion, MIDI and model code. CreatePaletteBars makes the only state kept here, the
 * bar windows and the option dialogs, and the manager then borrows the dialogs until this object
 * is destroyed.
 */
#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/playback_options.h"
#include "app/palette_services.h"

#include <filesystem>

#include "midi/objects/custom_names_file.h"
#include "midi/objects/drum_key_map.h"
#include "model/operations/transpose_options.h"
#include "platform/app_settings.h"

#include "framework/shell.h"
#include "framework/ui/view.h"
#include "platform/services.h"
#include "view/mode_cursors.h"
#include "view/palette_bars.h"
#include "view/symbol_option_dialogs.h"

namespace app {
namespace {
constexpr std::uint32_t kCursorsMissingMessage = 166;
}

PaletteSubsystemServices::PaletteSubsystemServices() = default;
// The manager holds a plain pointer to m_dialogs. This body runs before the members are destroyed,
// so the pointer is cleared while the dialogs still exist.
PaletteSubsystemServices::~PaletteSubsystemServices() { view::paletteManager().SetOptionDialogs(nullptr); }

void PaletteSubsystemServices::CreatePaletteBars(QWidget* mainFrame) {
    // A repeated call keeps the existing bars and dialogs, so the manager's pointer to the dialogs
    // stays valid.
    if (m_bars) return;
    // The palette cursors are drawn from the music font; without it the modes show the arrow.
    if (!view::InstallPaletteCursors()) platform::MessageBoxById(kCursorsMissingMessage, platform::MessageIcon::Warning);
    m_bars = std::make_unique<view::PaletteBarWindows>(mainFrame);
    m_dialogs = std::make_unique<view::QtSymbolOptionDialogs>(mainFrame);
    view::paletteManager().SetOptionDialogs(m_dialogs.get());
    // The active view is looked up at each call rather than captured, so focus goes to whichever
    // view is active then, or nowhere if there is none.
    m_bars->SetFocusTarget([] {
        if (auto* v = dynamic_cast<framework::View*>(framework::shell().activeView())) v->setFocus();
    });
    // Edit Shape on "Text and Tools" is the active score's command.
    m_bars->SetOtherCommandHandler([](int id) {
        auto* v = dynamic_cast<framework::View*>(framework::shell().activeView());
        // The view is asked first; the document gets the command only when the view answers that
        // it did not handle it.
        if (v && !v->onCommand(id) && v->document()) v->document()->onCommand(id);
    });
}

void PaletteSubsystemServices::PersistPaletteLayout(int write) { view::paletteManager().PersistLayout(write); }
void PaletteSubsystemServices::SavePaletteBarLayout(int store) { view::paletteManager().SaveBarLayout(store); }
void PaletteSubsystemServices::LoadDefaultPaletteLayout() { view::paletteManager().LoadDefaultLayout(); }
void PaletteSubsystemServices::TogglePaletteBar(int id) { view::paletteManager().TogglePaletteBar(id); }
// Until CreatePaletteBars has run there are no bars, and the answer is false.
bool PaletteSubsystemServices::IsPaletteBarVisible(int bar) { return m_bars && m_bars->IsBarVisible(bar); }
void PaletteSubsystemServices::ShowAllPaletteBars(bool show) { view::paletteManager().ShowAllBars(show); }
void PaletteSubsystemServices::ForgetRecyclePaletteBar() { view::paletteManager().SetRecycleBar(0); }
bool PaletteSubsystemServices::PalettesOpenAtStartup() {
    return view::paletteManager().EditMode() & view::edit_mode::kOpenAtStartup;
}
void PaletteSubsystemServices::SetPalettesOpenAtStartup(bool on) {
    view::paletteManager().SetEditMode(view::edit_mode::kOpenAtStartup, on ? view::edit_mode::kOpenAtStartup : 0);
}

void PaletteSubsystemServices::SetLockToTimeSignature(bool on) { conversion::SetLockToTimeSignature(on, nullptr); }
void PaletteSubsystemServices::SetGraceNoteTiming(bool beforeTheBeat) {
    conversion::SetGraceNoteTiming(beforeTheBeat, nullptr);
}
void PaletteSubsystemServices::SetSwing(bool on) { conversion::SetSwing(on, nullptr); }
void PaletteSubsystemServices::SetTrillDirection(bool up) { conversion::SetTrillDirection(up, nullptr); }
void PaletteSubsystemServices::SetMidiDocOption(bool allowOverlaps) {
    conversion::SetAllowOverlappingNotes(nullptr, nullptr, allowOverlaps);
}
int PaletteSubsystemServices::CountFreeMidiDocs() { return conversion::CountFreeMidiDocs(); }

// InitDefaultDrumKeys views the settings bytes as a span of fixed length, which does not check the
// length itself, so the two sizes must agree at compile time.
static_assert(platform::DrumSetSettings::kSize == midi::kDrumPositions);

// The defaults go through a temporary options object, which writes them in its stored form; what
// the blob held before is not read here.
void PaletteSubsystemServices::ResetTransposeOptions(platform::TransposeSettings& blob) {
    model::TransposeOptions options;
    options.Reset();
    options.StoreGlobals(blob.bytes());
}

void PaletteSubsystemServices::InitDefaultDrumKeys(platform::DrumSetSettings& drums) {
    midi::InitDefaultDrumKeys(std::span<std::uint8_t, midi::kDrumPositions>(drums.bytes().data(), midi::kDrumPositions));
}

void PaletteSubsystemServices::LoadInstrumentNames(const QString& path) {
    midi::LoadCustomNamesOrDefaults(std::filesystem::path(path.toStdString()));
}

}  // namespace app
