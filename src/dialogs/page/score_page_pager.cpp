/*
 * Walks the edit row of the score model page by page, running on into the neighbouring score part
 * at either end. Each move selects part, page, system and staff in that order, calls the moved
 * callback, then copies out the format in effect there. The position lives in the model, so a move
 * changes the selection for its other users too.
 */
#include "dialogs/page/score_page_pager.h"

#include <algorithm>
#include <cstring>

#include "model/score_model.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"

namespace dialogs {
namespace {
using store::kEditRow;
}

// The model is held by reference and must outlive the pager; the callback may be empty.
ScorePagePager::ScorePagePager(model::ScoreModel& model, std::function<void()> moved)
    : m_model(model), m_moved(std::move(moved)) {}

bool ScorePagePager::canGoBack() const {
    auto& m = const_cast<model::ScoreModel&>(m_model);
    return m.GetRowPartIndex(kEditRow) > 0 || m.GetRowPageIndex(kEditRow) > 0;
}

bool ScorePagePager::canGoForward() const {
    auto& m = const_cast<model::ScoreModel&>(m_model);
    store::ScoreContext* ctx = m.GetContext();
    if (!ctx) return false;
    return m.GetRowPageIndex(kEditRow) + 1 < m.GetRowPageCount(kEditRow) ||
           m.GetRowPartIndex(kEditRow) + 1 < store::ScorePartCount(*ctx, kEditRow);
}

// On failure the caller's bytes are left untouched.
bool ScorePagePager::currentFormat(PageFormatBytes& format) const {
    auto& m = const_cast<model::ScoreModel&>(m_model);
    store::ScoreContext* ctx = m.GetContext();
    if (!ctx) return false;
    const store::PageFormatRef f = store::EffectivePageFormat(*ctx, kEditRow);
    if (!f.data()) return false;
    std::memcpy(format.data(), f.data(), format.size());
    return true;
}

// Lands on the last system and staff of the page before. False can also mean that the move was
// made but no format was found.
bool ScorePagePager::goBack(PageFormatBytes& format) {
    if (!canGoBack()) return false;
    const int page = m_model.GetRowPageIndex(kEditRow);
    if (page > 0) {
        m_model.SelectRowPage(kEditRow, page - 1);
    } else {
        m_model.SelectRowPart(kEditRow, m_model.GetRowPartIndex(kEditRow) - 1);
        // The count is that of the part just selected, hence part before page; the lower bound
        // covers a count of 0.
        m_model.SelectRowPage(kEditRow, std::max(0, m_model.GetRowPageCount(kEditRow) - 1));
    }
    m_model.SelectRowSystem(kEditRow, std::max(0, m_model.GetRowSystemCount(kEditRow) - 1));
    m_model.SelectRowStaff(kEditRow, std::max(0, m_model.GetRowStaffCount(kEditRow) - 1));
    if (m_moved) m_moved();
    return currentFormat(format);
}

// Mirrors goBack(), landing on the first system and staff of the next page.
bool ScorePagePager::goForward(PageFormatBytes& format) {
    if (!canGoForward()) return false;
    const int page = m_model.GetRowPageIndex(kEditRow);
    if (page + 1 < m_model.GetRowPageCount(kEditRow)) {
        m_model.SelectRowPage(kEditRow, page + 1);
    } else {
        m_model.SelectRowPart(kEditRow, m_model.GetRowPartIndex(kEditRow) + 1);
        m_model.SelectRowPage(kEditRow, 0);
    }
    m_model.SelectRowSystem(kEditRow, 0);
    m_model.SelectRowStaff(kEditRow, 0);
    if (m_moved) m_moved();
    return currentFormat(format);
}

}  // namespace dialogs
