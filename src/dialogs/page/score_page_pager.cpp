#include "dialogs/page/score_page_pager.h"

#include <algorithm>
#include <cstring>

#include "model/score_model.h"
#include "store/score_cursor.h"

namespace dialogs {
namespace {
constexpr int kRow = 0;
}

ScorePagePager::ScorePagePager(model::ScoreModel& model, std::function<void()> moved)
    : m_model(model), m_moved(std::move(moved)) {}

bool ScorePagePager::canGoBack() const {
    auto& m = const_cast<model::ScoreModel&>(m_model);
    return m.GetRowPartIndex(kRow) > 0 || m.GetRowPageIndex(kRow) > 0;
}

bool ScorePagePager::canGoForward() const {
    auto& m = const_cast<model::ScoreModel&>(m_model);
    store::ScoreContext* ctx = m.GetContext();
    if (!ctx) return false;
    return m.GetRowPageIndex(kRow) + 1 < m.GetRowPageCount(kRow) ||
           m.GetRowPartIndex(kRow) + 1 < store::ScorePartCount(*ctx, kRow);
}

bool ScorePagePager::currentFormat(PageFormatBytes& format) const {
    auto& m = const_cast<model::ScoreModel&>(m_model);
    store::ScoreContext* ctx = m.GetContext();
    if (!ctx) return false;
    const store::PageFormatRef f = store::EffectivePageFormat(*ctx, kRow);
    if (!f.data()) return false;
    std::memcpy(format.data(), f.data(), format.size());
    return true;
}

bool ScorePagePager::goBack(PageFormatBytes& format) {
    if (!canGoBack()) return false;
    const int page = m_model.GetRowPageIndex(kRow);
    if (page > 0) {
        m_model.SelectRowPage(kRow, page - 1);
    } else {
        m_model.SelectRowPart(kRow, m_model.GetRowPartIndex(kRow) - 1);
        m_model.SelectRowPage(kRow, std::max(0, m_model.GetRowPageCount(kRow) - 1));
    }
    m_model.SelectRowSystem(kRow, std::max(0, m_model.GetRowSystemCount(kRow) - 1));
    m_model.SelectRowStaff(kRow, std::max(0, m_model.GetRowStaffCount(kRow) - 1));
    if (m_moved) m_moved();
    return currentFormat(format);
}

bool ScorePagePager::goForward(PageFormatBytes& format) {
    if (!canGoForward()) return false;
    const int page = m_model.GetRowPageIndex(kRow);
    if (page + 1 < m_model.GetRowPageCount(kRow)) {
        m_model.SelectRowPage(kRow, page + 1);
    } else {
        m_model.SelectRowPart(kRow, m_model.GetRowPartIndex(kRow) + 1);
        m_model.SelectRowPage(kRow, 0);
    }
    m_model.SelectRowSystem(kRow, 0);
    m_model.SelectRowStaff(kRow, 0);
    if (m_moved) m_moved();
    return currentFormat(format);
}

}  // namespace dialogs
