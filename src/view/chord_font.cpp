/*
 * Reads the chord symbols' font, offers it through a replaceable chooser and, once a font is
 * picked, stores it and has it drawn.
 */
#include "view/chord_font.h"

#include <QFontDialog>

#include "framework/command_target.h"
#include "framework/document.h"
#include "view/score_view.h"

namespace view {
namespace {

std::optional<QFont> askWithDialog(const QFont& initial, QWidget* parent) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
    return ok ? std::optional<QFont>(chosen) : std::nullopt;
}

// The static is built on the first call, so it is ready however early a chooser is set.
FontChooser& chooser() {
    static FontChooser c = askWithDialog;
    return c;
}

}  // namespace

// An empty function brings the dialog back, since calling an empty std::function would throw.
void setFontChooser(FontChooser c) { chooser() = c ? std::move(c) : FontChooser(askWithDialog); }

void ChooseChordSymbolFont(CEMFView& view) {
    LogFont bytes = ChordSymbolLogFont();
    const std::optional<QFont> chosen = chooser()(FontOfLogFont(bytes), &view);
    if (!chosen) return;
    StoreFontInLogFont(bytes, *chosen);
    SetChordSymbolLogFont(bytes);
    // A view without a document has nothing to broadcast through, so it is updated directly.
    if (framework::Document* doc = view.document()) doc->updateAllViews(nullptr, 0, nullptr);
    else view.onDocumentUpdate(nullptr, 0, nullptr);
}

void InstallChordFontCommand(CEMFView& view, framework::CommandMap& commands) {
    CEMFView* v = &view;
    commands.on(kCmdChordSymbolFont, [v] { ChooseChordSymbolFont(*v); });
}

}  // namespace view
