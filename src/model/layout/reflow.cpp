// The reflow of a score: score part by score part, the working copy's systems are copied onto
// new pages of this model's context, each placed below the previous one; a system that does not
// fit starts a new page, and one taller than a page enlarges it once the user agrees. Staves
// whose width or height changed are re-spaced or rescaled. Staff blocks are shared, not copied.
#include "model/layout/reflow.h"

#include "model/layout/layout_hooks.h"
#include "model/layout/staff_relayout.h"
#include "model/score_model.h"
#include "platform/messages.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/structure_copies.h"

namespace model {

namespace {
using store::kWalkRow;
using store::kEditRow;
constexpr int kPageEnlargeStringId = 119;
constexpr std::uint32_t kMessageStringId = 57344;
}  // namespace

int ConfirmPageEnlarge(int pageNumber) {
    const std::string text = platform::formatMessage(kPageEnlargeStringId, std::to_string(pageNumber));
    return platform::showMessage(text, platform::MessageIcon::Warning, platform::MessageButtons::OkCancel,
                                 kMessageStringId) == platform::kIdOk
               ? 1
               : 0;
}

int ScoreModel::ReflowScore(ScoreEngine& source, const ReflowScope* scope) {
    layoutServices().CommitTextEdit(*this);
    store::ScoreContext* target = GetContext();
    store::ScoreContext* src = source.GetContext();
    if (!target || !src) return 0;
    source.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
    bool cancel = false;
    bool full = false;  // the score's page or system limits were reached

    auto limitOf = [&]() {
        const store::PageFormatRef f = GetRowPageFormat(kEditRow);
        return scope ? f.pageHeight() : f.pageHeight() - f.bottomMargin();
    };
    auto enlarge = [&](int need) {
        const store::PageFormatRef f = GetRowPageFormat(kEditRow);
        f.setWord(7, std::int16_t(f.bottomMargin() + need));
        if (!ConfirmPageEnlarge(GetRowPageIndex(kEditRow) + 1)) cancel = true;
    };

    for (int part = 0; source.SelectRowPart(kWalkRow, part); ++part) {
        GetContext();
        if (!store::InsertScorePartCopy(*target, part == 0 ? 0 : 1, *src)) {
            full = true;
            break;
        }
        source.SelectRowPage(kWalkRow, 0);
        if (!store::InsertPageCopy(*target, 0, *src)) {
            full = true;
            break;
        }
        int y = GetRowPageFormat(kEditRow).topMargin();
        double firstOffset = -1.0;
        int page = 0, system = 0;
        while (!cancel && !full) {
            // The next system of the source: on its page, else the first of its next page.
            if (!source.SelectRowPage(kWalkRow, page)) break;
            if (!source.SelectRowSystem(kWalkRow, system)) {
                ++page;
                system = 0;
                if (!source.SelectRowPage(kWalkRow, page) || !source.SelectRowSystem(kWalkRow, 0)) break;
            }
            int limit = limitOf();
            platform::Rect rect;
            const StaffLayoutTable layout = source.GetRowStaffLayout(kWalkRow);
            int need = ComputeSystemRect(rect, y, layout, GetRowPageFormat(kEditRow));
            if (page == 0 && system == 0) firstOffset = source.GetSystemLeftOffset(kWalkRow);
            if (need > limit) {
                if (GetRowSystemCount(kEditRow) > 0) {
                    const int nextPage = GetRowPageIndex(kEditRow) + 1;
                    const bool moved = nextPage < source.GetRowPageCount(kWalkRow);
                    if (moved) source.SelectRowPage(kWalkRow, nextPage);
                    const bool added = store::InsertPageCopy(*target, 1, *src) != 0;
                    if (moved) {
                        source.SelectRowPage(kWalkRow, page);
                        source.SelectRowSystem(kWalkRow, system);
                    }
                    if (!added) {
                        full = true;
                        break;
                    }
                    y = GetRowPageFormat(kEditRow).topMargin();
                    limit = limitOf();
                    need = ComputeSystemRect(rect, y, layout, GetRowPageFormat(kEditRow));
                    if (need > limit) enlarge(need);
                } else {
                    enlarge(need);
                }
            }
            GetContext();
            if (!store::CopySystemTree(*target, GetRowSystemCount(kEditRow) > 0 ? 1 : 0, *src)) {
                full = true;
                break;
            }
            SetSystemRect(kEditRow, rect);
            const int staves = GetRowStaffCount(kEditRow);
            for (int i = 0; i < staves; ++i) {
                if (!SelectRowStaff(kEditRow, i)) continue;
                platform::Rect staff;
                GetStaffRect(kEditRow, &staff);
                const int oldHeight = staff.height();
                platform::Rect placed;
                y = ComputeStaffRect(placed, y, i, kEditRow);
                SetStaffRect(kEditRow, placed);
                // Records lie relative to their staff's own width, which may differ from the
                // system's (a first-system indent applied in the working copy moves only the
                // system).
                if (placed.width() != staff.width()) SqueezeStaff(GetContext(), placed.width() - staff.width());
                if (placed.height() != oldHeight) RescaleStaffRecords(GetContext(), placed.height() - oldHeight);
            }
            ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
            ++system;
        }
        if (firstOffset > -1.0) ApplyFirstSystemIndent(store::kLevelScorePart, firstOffset);
        if (full) break;
    }
    return cancel || full ? 0 : 1;
}

}  // namespace model
