#include "document/score_document_hooks.h"

#include "model/new_score.h"
#include "model/score_model.h"
#include "store/score_cursor.h"
#include "store/structure_copies.h"

namespace document {
namespace {

NullScoreDocumentHooks g_nullHooks;
ScoreDocumentHooks* g_hooks = &g_nullHooks;

// A new score without the New Document dialog.
constexpr int kPianoSystemType = 1;
constexpr int kNewScoreSystems = 6;
constexpr int kNewScoreMargin = 150;  // dots at 300 dpi: half an inch

}  // namespace

int NullScoreDocumentHooks::ReflowScore(model::ScoreModel& target, model::ScoreEngine& source, model::ReflowScope*) {
    store::ScoreContext* to = target.GetContext();
    store::ScoreContext* from = source.GetContext();
    if (!to || !from) return 0;
    constexpr int row = store::kWalkRow;
    store::ResetRowToScore(*from, row);
    for (int i = 0; i < store::ScorePartCount(*from, row); ++i)
        if (!store::SelectScorePart(*from, row, i) || !store::CopyScorePartTree(*to, i ? 1 : 0, *from)) return 0;
    store::ResetRowToScore(*from, row);
    return 1;
}

bool NullScoreDocumentHooks::AskNewScoreSettings(model::NewScoreSettings& s) {
    s.systemType = kPianoSystemType;
    s.systemCount = kNewScoreSystems;
    s.stavesPerSystem = 2;
    s.headerSwitches[0] = s.headerSwitches[1] = true;
    model::MakeDefaultPageFormat(store::PageFormatRef(s.pageFormat.data()), model::PageSetupDefaults{});
    store::PageFormatRef format(s.pageFormat.data());
    for (int w = 8; w < 12; ++w) format.setWord(w, kNewScoreMargin);
    model::StaffLayoutTable layout = s.layout.table();
    model::LoadDefaultStaffLayout(layout, s.systemType, s.variant);
    return true;
}

ScoreDocumentHooks& scoreDocumentHooks() { return *g_hooks; }

ScoreDocumentHooks* installScoreDocumentHooks(ScoreDocumentHooks* hooks) {
    ScoreDocumentHooks* previous = g_hooks == &g_nullHooks ? nullptr : g_hooks;
    g_hooks = hooks ? hooks : &g_nullHooks;
    return previous;
}

}  // namespace document
