/*
 * Holds one process-wide hooks pointer that starts on a built-in null object, so callers reach the
 * hooks without a null test. The null object's reflow, curve and new-score answers come from free
 * functions declared in the header, which another implementation can call for the same results.
 * Settings for the default score are filled in dependency order: system type first, then the page
 * format, then the staff layout loaded for that type.
 */
#include "document/score_document_hooks.h"

#include "document/operations_ui.h"
#include "model/layout/curves.h"
#include "model/new_score.h"
#include "model/score_model.h"
#include "store/score_cursor.h"
#include "store/structure_copies.h"

namespace document {
namespace {

NullScoreDocumentHooks g_nullHooks;
// Not null at any time: installing null puts the address of the null object back here.
ScoreDocumentHooks* g_hooks = &g_nullHooks;

// A new score without the New Document dialog.
constexpr int kPianoSystemType = 1;
constexpr int kNewScoreSystems = 6;
constexpr int kNewScoreMargin = 150;  // dots at 300 dpi: half an inch

}  // namespace

void ScoreDocumentHooks::StartErrorCheck(CEMFDoc& doc) { operationsUi().StartErrorCheck(doc); }
void NullScoreDocumentHooks::CommitTextEdit(model::ScoreModel& model) { model.CommitTextEdit(); }

int ReflowWithLayout(model::ScoreModel& target, model::ScoreEngine& source, model::ReflowScope* scope) {
    // An unopened score on either side gives 0, the same answer as a reflow the user refused.
    if (!target.GetContext() || !source.GetContext()) return 0;
    return target.ReflowScore(source, scope);
}

void LayoutCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie) {
    // The arrays carry the curve's ends in and its control points out, so their old values are
    // lost.
    platform::Point p1{c1[0], c1[1]}, p2{c2[0], c2[1]};
    model::ComputeCurvePoints(x0, y0, x3, y3, below ? 1 : 0, &p1, &p2, tie ? 1 : 0);
    c1[0] = p1.x, c1[1] = p1.y;
    c2[0] = p2.x, c2[1] = p2.y;
}

void DefaultNewScoreSettings(model::NewScoreSettings& s) {
    s.systemType = kPianoSystemType;
    s.systemCount = kNewScoreSystems;
    s.stavesPerSystem = 2;
    s.headerSwitches[0] = s.headerSwitches[1] = true;
    model::MakeDefaultPageFormat(store::PageFormatRef(s.pageFormat.data()), model::PageSetupDefaults{});
    store::PageFormatRef format(s.pageFormat.data());
    // Follows the default page format so that words 8 to 11 end up at 150 whatever it put there.
    for (int w = 8; w < 12; ++w) format.setWord(w, kNewScoreMargin);
    model::StaffLayoutTable layout = s.layout.table();
    model::LoadDefaultStaffLayout(layout, s.systemType, s.variant);
}

int NullScoreDocumentHooks::ReflowScore(model::ScoreModel& target, model::ScoreEngine& source,
                                        model::ReflowScope* scope) {
    return ReflowWithLayout(target, source, scope);
}

void NullScoreDocumentHooks::ComputeCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2],
                                                bool tie) {
    LayoutCurvePoints(x0, y0, x3, y3, below, c1, c2, tie);
}

bool NullScoreDocumentHooks::AskNewScoreSettings(model::NewScoreSettings& settings, NewScoreOptions&) {
    DefaultNewScoreSettings(settings);
    return true;
}

ScoreDocumentHooks& scoreDocumentHooks() { return *g_hooks; }

ScoreDocumentHooks* installScoreDocumentHooks(ScoreDocumentHooks* hooks) {
    // The null object is reported as null, so handing the result back to this function restores
    // the earlier state.
    ScoreDocumentHooks* previous = g_hooks == &g_nullHooks ? nullptr : g_hooks;
    g_hooks = hooks ? hooks : &g_nullHooks;
    return previous;
}

}  // namespace document
