#include "document/staff_name_fit.h"

#include "model/layout/staff_relayout.h"
#include "model/score_model.h"
#include "store/score_levels.h"

namespace document {
namespace {

using store::kEditRow;

// Moves row 0's system so that it starts `margin` dots right of the page's left margin; its
// staves follow and their records are re-spaced to the width left.
void fitSystem(model::ScoreModel& m, int margin) {
    const store::PageFormatRef format = m.GetRowPageFormat(kEditRow);
    platform::Rect system;
    if (!format || !m.GetSystemRect(kEditRow, &system)) return;
    // The offset is read from where the system stands: its layout's indent may be the score
    // part's, shared with systems not moved yet.
    const int shift = format.leftMargin() + margin - system.left;
    if (shift == 0) return;
    system.left += shift;
    m.SetSystemRect(kEditRow, system);
    for (int staff = 0; m.SelectRowStaff(kEditRow, staff); ++staff) {
        platform::Rect r;
        if (!m.GetStaffRect(kEditRow, &r) || r.width() - shift < 1) continue;
        r.left += shift;
        m.SetStaffRect(kEditRow, r);
        model::SqueezeStaff(m.GetContext(), -shift);
    }
    m.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
}

}  // namespace

int FitFirstSystemNames(model::ScoreModel& m) {
    if (!m.GetContext() || !m.SelectRowPart(kEditRow, 0) || !m.SelectRowPage(kEditRow, 0) ||
        !m.SelectRowSystem(kEditRow, 0))
        return 0;
    const int margin = m.MeasureStaffNameMargin(kEditRow, nullptr);
    fitSystem(m, margin);
    // A later layout of the score keeps the room (the first system's own indent is kept apart).
    if (const model::StaffLayoutTable layout = m.GetRowStaffLayout(kEditRow)) layout.setLeftIndent(std::uint16_t(margin));
    m.SelectRowStaff(kEditRow, 0);
    return margin;
}

int FitLaterSystemNames(model::ScoreModel& m) {
    if (!m.GetContext()) return 0;
    const std::uint32_t start = m.GetPackedCursorPosition(kEditRow);
    int margin = -1;
    if (m.SelectRowPart(kEditRow, 0)) {
        for (int page = 0; m.SelectRowPage(kEditRow, page); ++page) {
            for (int system = page == 0 ? 1 : 0; m.SelectRowSystem(kEditRow, system); ++system) {
                if (margin < 0) margin = m.MeasureStaffNameMargin(kEditRow, nullptr);
                fitSystem(m, margin);
            }
            m.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
        }
    }
    m.SelectPackedPosition(start, kEditRow);
    return margin < 0 ? 0 : margin;
}

}  // namespace document
