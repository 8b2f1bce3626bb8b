/*
 * Restyles texts by moving one cursor row down through parts, pages, systems and staves, and
 * handing each staff to a helper that steps through its records. Whether a selected part or system
 * covers the staff is settled on the way down and passed on as one flag, so the helper checks a
 * record's own selection only when neither does. A test run unwinds from both loops at the first
 * hit.
 */
#include "model/selected_texts.h"

#include "model/area_selection.h"
#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "model/text_cursor.h"
#include "store/block_layouts.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::kWalkRow;

// The texts of the walk row's staff; `whole` takes every one. Stops at the first with `testOnly`.
bool styleStaff(ScoreModel& model, bool whole, int style, bool testOnly) {
    const store::StaffBlockRef b = model.GetRowStaffBlock(kWalkRow);
    bool found = false;
    for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::RecordView r(b.record(off));
        if (r.tag() != store::tagWord("text") || !(whole || r.isSelected())) continue;
        found = true;
        if (testOnly) return true;
        CTextCursor(&model, kWalkRow, off).SetTextStyle(style);
    }
    return found;
}

}  // namespace

int SetStyleOfSelectedTexts(ScoreModel& model, int style, bool testOnly) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return 0;
    // Taken before the row is released to score level, so that the position kept is the one the
    // caller had.
    CursorPositionGuard keep(&model, kWalkRow, true);
    model.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
    bool found = false;
    for (int part = 0; model.SelectRowPart(kWalkRow, part) == store::kLevelScorePart; ++part) {
        const bool partSelected = model.PartHasSelection(kWalkRow);
        for (int page = 0; model.SelectRowPage(kWalkRow, page) == store::kLevelPage; ++page) {
            for (int s = 0; model.SelectRowSystem(kWalkRow, s) == store::kLevelSystem; ++s) {
                const bool whole = partSelected || (store::CurrentSystemBlock(*ctx, kWalkRow).flags() & kSystemWhollySelected);
                for (int t = 0; model.SelectRowStaff(kWalkRow, t) == store::kLevelStaff; ++t) {
                    // The call stands left of the ||, so a hit on an earlier staff does not keep
                    // later staves from being restyled.
                    found = styleStaff(model, whole, style, testOnly) || found;
                    if (found && testOnly) return 1;
                }
            }
        }
    }
    return found ? 1 : 0;
}

}  // namespace model
