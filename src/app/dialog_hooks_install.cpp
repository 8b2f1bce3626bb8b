/*
 * Connects the score view's dialog hooks to the Qt dialogs and makes the new document for the
 * System Manager's "Apply to New". The hooks last as long as a ScopedDialogHooks object, which
 * puts the previous ones back when destroyed. The copy passes through g_copySource:
 * OpenSystemManagerCopy() sets it only around the opening of the new document, and
 * BuildSystemManagerCopy() reads the score from it.
 */
#include "app/dialog_hooks_install.h"

#include <QApplication>

#include "dialogs/page/print_dialogs.h"
#include "dialogs/properties/symbol_property_editor.h"
#include "dialogs/structure/structure_commands.h"
#include "dialogs/structure/system_manager.h"
#include "document/score_document.h"
#include "framework/doc_template.h"
#include "framework/shell.h"
#include "platform/app_settings.h"
#include "view/click_dialogs.h"
#include "view/symbol_option_dialogs.h"

namespace app {
namespace {

// The two lists name the same kinds in the same order.
static_assert(int(view::PropertyKind::kTuplet) == int(dialogs::SymbolProperty::kTuplet));
static_assert(int(view::PropertyKind::kMetronomeMark) == int(dialogs::SymbolProperty::kMetronomeMark));
static_assert(int(view::PropertyKind::kSlur) == int(dialogs::SymbolProperty::kSlur));

// The score a new document of the copy source reads, while it is being made.
model::ScoreModel* g_copySource = nullptr;

// A metronome mark opens the Tempo dialog as a click in Change mode does; a tuplet the palette's
// Rhythmic Groups dialog.
bool editMetronomeMark(int& unitWord, int& bpm) { return view::clickDialogs().EditMetronomeMark(unitWord, bpm); }
bool editRhythmicGroup(int& count, int& normal) {
    return view::QtSymbolOptionDialogs(QApplication::activeWindow()).EditRhythmicGroup(count, normal);
}

}  // namespace

view::ClickResult QtSymbolPropertyDialogs::Edit(view::PropertyKind kind, model::ScoreModel& model, int offset) {
    dialogs::QtPropertyDialogRunner runner(QApplication::activeWindow(), &editMetronomeMark, &editRhythmicGroup);
    dialogs::SymbolPropertyEditor editor(runner, platform::programSettings().enfDocument);
    // Kind and result are both converted by number, so a kind added to one list must be added to
    // the other at the same place.
    return view::ClickResult(editor.Edit(dialogs::SymbolProperty(int(kind)), model, offset));
}

QWidget* QtPrintPartsChoice::MakeTab(int scorePartCount, QWidget* parent) {
    return dialogs::MakePrintPartsTab(scorePartCount, parent);
}

int QtPrintPartsChoice::Choice(const QWidget* tab) const {
    const auto* parts = dynamic_cast<const dialogs::PrintPartsTab*>(tab);
    // A null tab or a widget of another type counts as printing all parts.
    return parts ? parts->choice() : kAllParts;
}

void OpenSystemManagerCopy(document::CEMFDoc& source, dialogs::SystemManager& manager) {
    framework::DocTemplate* scores = framework::shell().GetDocTemplate(framework::kScoreKind);
    if (!scores || !source.scoreModel()) return;
    g_copySource = source.scoreModel();
    // Pointer and flag must both be set before the document is opened and are cleared right after,
    // so that a document opened later is not taken for a copy.
    framework::AppStateFlags() |= framework::state::kSrcCopy;
    framework::Document* made = scores->openDocumentFile(QString(), true);
    framework::AppStateFlags() &= ~framework::state::kSrcCopy;
    g_copySource = nullptr;
    auto* copy = dynamic_cast<document::CEMFDoc*>(made);
    if (!copy) return;
    manager.ApplyToNew(*copy);
    // The copy was opened with an empty path and has no file yet, so it is marked as changed.
    copy->setModifiedFlag(true);
    copy->updateAllViews(nullptr, 0, nullptr);
}

int BuildSystemManagerCopy(model::ScoreModel& target) {
    // Outside OpenSystemManagerCopy() the source is null and the answer is 0.
    return g_copySource && dialogs::CopyScoreThroughEnf(*g_copySource, target) ? 1 : 0;
}

ScopedDialogHooks::ScopedDialogHooks()
    : m_previousProperties(view::installSymbolPropertyDialogs(&m_properties)),
      m_previousPrintParts(view::installPrintPartsChoice(&m_printParts)) {}

ScopedDialogHooks::~ScopedDialogHooks() {
    // Restored in the reverse order of installing. Objects of this class must be nested, since
    // each puts back what it found.
    view::installPrintPartsChoice(m_previousPrintParts);
    view::installSymbolPropertyDialogs(m_previousProperties);
}

}  // namespace app
