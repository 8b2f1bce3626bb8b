/*
 * Works out which of six moves are possible from the part, page and system of the edit row, and
 * carries them out by selecting new indexes on the score. Move checks the same enables itself, so
 * a move that is not possible returns before anything is selected. Selection goes from the outside
 * in (part, page, system, staff), because each count is read for what is selected at that moment.
 * Move does not call ConfirmPendingChanges; asking about unapplied changes is left to the caller.
 */
#include "dialogs/structure/part_navigator.h"

#include "document/score_document.h"
#include "framework/document.h"
#include "framework/shell.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"

namespace dialogs {

NavigatorEnables NavigatorEnablesAt(int p, int P, int g, int G, int s, int S) {
    NavigatorEnables e;
    e.prevPart = p > 0;
    e.prevPage = g > 0;
    // System steps cross page borders but not part borders: on the first system (s = 0) of page g
    // = 1 this is true, on the first system of page 0 it is false.
    e.prevSystem = g > 0 || s > 0;
    e.nextSystem = g < G - 1 || s < S - 1;
    e.nextPage = g < G - 1;
    e.nextPart = p < P - 1;
    return e;
}

bool ConfirmPendingChanges(bool& dirty, const std::function<void()>& apply, const PendingChangesQuestion& ask) {
    if (!dirty) return true;
    platform::ApplicationSettings& s = platform::programSettings().application;
    if (!s.option(platform::option_bits::kAskApplySystemChanges)) {
        if (s.option(platform::option_bits::kApplySystemChanges) && apply) apply();
        return true;
    }
    bool dontAsk = false;
    // Without a question callback the answer counts as Cancel, so the move is refused.
    const int answer = ask ? ask(dontAsk) : 2;
    if (answer == 2) return false;
    // Reached only after Apply or Discard; a box ticked together with Cancel has no effect.
    if (dontAsk) s.setOption(platform::option_bits::kAskApplySystemChanges, false);
    if (answer == 0) {
        if (apply) apply();
        // The answer is stored even when the box is not ticked, and takes effect once asking is
        // turned off.
        s.setOption(platform::option_bits::kApplySystemChanges, true);
    } else {
        dirty = false;
        s.setOption(platform::option_bits::kApplySystemChanges, false);
    }
    return true;
}

NavigatorEnables PartNavigator::enables() const {
    if (!m_score) return {};
    model::ScoreModel& m = *m_score;
    const int p = m.GetRowPartIndex(store::kEditRow), g = m.GetRowPageIndex(store::kEditRow);
    const int s = m.GetRowSystemIndex(store::kEditRow);
    if (p < 0 || g < 0 || s < 0) return {};
    const int parts = m.GetContext() ? store::ScorePartCount(*m.GetContext(), store::kEditRow) : 0;
    return NavigatorEnablesAt(p, parts, g, m.GetRowPageCount(store::kEditRow), s, m.GetRowSystemCount(store::kEditRow));
}

bool PartNavigator::Move(NavigatorMove move) {
    const NavigatorEnables e = enables();
    model::ScoreModel& m = *m_score;
    const int p = m.GetRowPartIndex(store::kEditRow), g = m.GetRowPageIndex(store::kEditRow);
    const int s = m.GetRowSystemIndex(store::kEditRow);
    auto lastPageAndSystem = [&] {
        // The page comes first, because the system count on the next line is that of the page just
        // selected.
        m.SelectRowPage(store::kEditRow, m.GetRowPageCount(store::kEditRow) - 1);
        m.SelectRowSystem(store::kEditRow, m.GetRowSystemCount(store::kEditRow) - 1);
    };
    switch (move) {
        case NavigatorMove::kPrevPart:
            if (!e.prevPart) return false;
            m.SelectRowPart(store::kEditRow, p - 1);
            lastPageAndSystem();
            break;
        case NavigatorMove::kPrevPage:
            if (!e.prevPage) return false;
            m.SelectRowPage(store::kEditRow, g - 1);
            m.SelectRowSystem(store::kEditRow, m.GetRowSystemCount(store::kEditRow) - 1);
            break;
        case NavigatorMove::kPrevSystem:
            if (!e.prevSystem) return false;
            if (s > 0) {
                m.SelectRowSystem(store::kEditRow, s - 1);
            } else {
                // Reached only with s = 0, where prevSystem guarantees g > 0, so g - 1 is a valid
                // page.
                m.SelectRowPage(store::kEditRow, g - 1);
                m.SelectRowSystem(store::kEditRow, m.GetRowSystemCount(store::kEditRow) - 1);
            }
            break;
        case NavigatorMove::kNextSystem:
            if (!e.nextSystem) return false;
            if (s < m.GetRowSystemCount(store::kEditRow) - 1) {
                m.SelectRowSystem(store::kEditRow, s + 1);
            } else {
                // On the page's last system nextSystem can only be true through g < G - 1, so page
                // g + 1 exists.
                m.SelectRowPage(store::kEditRow, g + 1);
                m.SelectRowSystem(store::kEditRow, 0);
            }
            break;
        case NavigatorMove::kNextPage:
            if (!e.nextPage) return false;
            m.SelectRowPage(store::kEditRow, g + 1);
            m.SelectRowSystem(store::kEditRow, 0);
            break;
        case NavigatorMove::kNextPart:
            if (!e.nextPart) return false;
            m.SelectRowPart(store::kEditRow, p + 1);
            m.SelectRowPage(store::kEditRow, 0);
            m.SelectRowSystem(store::kEditRow, 0);
            break;
    }
    m.SelectRowStaff(store::kEditRow, 0);
    // The active view of the score follows the move.
    if (framework::DocumentView* v = framework::shell().activeView()) {
        // The active view may belong to another document; only one showing this same score is told
        // to scroll.
        auto* doc = dynamic_cast<document::CEMFDoc*>(v->document());
        if (doc && doc->scoreModel() == m_score) v->onDocumentUpdate(nullptr, document::kHintScrollToCurrentSystem, nullptr);
    }
    return true;
}

}  // namespace dialogs
