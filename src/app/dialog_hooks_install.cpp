#include "app/dialog_hooks_install.h"

#include <QApplication>

#include "dialogs/page/print_dialogs.h"
#include "dialogs/properties/symbol_property_editor.h"
#include "platform/app_settings.h"
#include "view/click_dialogs.h"

namespace app {
namespace {

// The two lists name the same kinds in the same order.
static_assert(int(view::PropertyKind::kTuplet) == int(dialogs::SymbolProperty::kTuplet));
static_assert(int(view::PropertyKind::kMetronomeMark) == int(dialogs::SymbolProperty::kMetronomeMark));
static_assert(int(view::PropertyKind::kSlur) == int(dialogs::SymbolProperty::kSlur));

// A metronome mark opens the Tempo dialog as a click in Change mode does.
bool editMetronomeMark(int& unitWord, int& bpm) { return view::clickDialogs().EditMetronomeMark(unitWord, bpm); }

}  // namespace

view::ClickResult QtSymbolPropertyDialogs::Edit(view::PropertyKind kind, model::ScoreModel& model, int offset) {
    dialogs::QtPropertyDialogRunner runner(QApplication::activeWindow(), &editMetronomeMark);
    dialogs::SymbolPropertyEditor editor(runner, platform::programSettings().enfDocument);
    return view::ClickResult(editor.Edit(dialogs::SymbolProperty(int(kind)), model, offset));
}

QWidget* QtPrintPartsChoice::MakeTab(int scorePartCount, QWidget* parent) {
    return dialogs::MakePrintPartsTab(scorePartCount, parent);
}

int QtPrintPartsChoice::Choice(const QWidget* tab) const {
    const auto* parts = dynamic_cast<const dialogs::PrintPartsTab*>(tab);
    return parts ? parts->choice() : kAllParts;
}

ScopedDialogHooks::ScopedDialogHooks()
    : m_previousProperties(view::installSymbolPropertyDialogs(&m_properties)),
      m_previousPrintParts(view::installPrintPartsChoice(&m_printParts)) {}

ScopedDialogHooks::~ScopedDialogHooks() {
    view::installPrintPartsChoice(m_previousPrintParts);
    view::installSymbolPropertyDialogs(m_previousProperties);
}

}  // namespace app
