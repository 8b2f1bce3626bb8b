/*
 * Finds the first and last measure touched by a selection by walking the stored records. walkStaff
 * follows the measure count along one staff, walkPage runs it over the systems of a page, and the
 * public functions pack the range. The page and part walks move the row's own cursor, so they set
 * up a CursorPositionGuard first; the staff walk does not move it.
 */
#include "model/selected_measures.h"

#include <algorithm>
#include <cstdlib>

#include "model/cursor_guards.h"
#include "model/score_engine.h"
#include "store/block_layouts.h"
#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

constexpr std::uint8_t kBlockSelected = 0x80;

// A first of 0 means nothing was found yet, so measures have to count from 1. Measures 3 to 5 pack
// to 5 << 16 | 3, which is 327683.
struct Range {
    int first = 0, last = 0;
    void widen(int m) {
        if (first == 0 || m < first) first = m;
        last = std::max(last, m);
    }
    std::uint32_t packed() const {
        if (first <= 0 || last < first) return 0;
        return std::uint32_t(std::min(last, 0xFFFF)) << 16 | std::uint32_t(std::min(first, 0xFFFF));
    }
};

// Walks one staff from measure m; selected records (all of them when `whole`) widen the range,
// bar lines too unless `barLinesOnly`. Answers the measure reached at the staff's end.
int walkStaff(store::StaffBlockRef b, int m, bool whole, bool barLinesWiden, Range& range) {
    for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::RecordView r(b.record(off));
        const bool barLine = r.tag() == store::tagWord("barl");
        // The count moves on before the selection is tested, so a selected bar line stands for the
        // measure it opens. The sign of the stored number is dropped.
        if (barLine) m = std::abs(int(store::BarLineRec(r.data()).measureNumber()));
        if ((whole || r.isSelected()) && (!barLine || barLinesWiden)) range.widen(m);
    }
    return m;
}

// The systems of the row's current page from measure m; answers the measure reached.
int walkPage(ScoreEngine& model, int row, int m, Range& range) {
    store::ScoreContext& ctx = *model.GetContext();
    for (int s = 0; store::SelectSystem(ctx, row, s) == store::kLevelSystem; ++s) {
        const bool systemSelected = store::CurrentSystemBlock(ctx, row).flags() & kBlockSelected;
        // Each staff of the system starts from this same measure; the last staff's result then
        // starts the next system.
        const int start = m;
        Range inSystem;
        for (int t = 0; store::SelectStaff(ctx, row, t) == store::kLevelStaff; ++t)
            m = walkStaff(store::CurrentStaffBlock(ctx, row), start, systemSelected, true, inSystem);
        // The closing bar line of a selected system opens the measure after it.
        if (systemSelected && inSystem.last > 0) --inSystem.last;
        if (inSystem.first > 0) range.widen(inSystem.first);
        // A selected system of measures 1 to 4 whose closing bar line carries 5 ends at 4. If the
        // decrement took last below first, only first counts.
        if (inSystem.last >= inSystem.first && inSystem.last > 0) range.widen(inSystem.last);
        store::DeselectStaff(ctx, row);
    }
    return m;
}

}  // namespace

std::uint32_t SelectedMeasureRangeOfPage(ScoreEngine& model, int row) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx || store::CursorLevel(*ctx, row) < store::kLevelPage) return 0;
    CursorPositionGuard keep(&model, row, true);
    model.ReleaseCursorToLevel(row, store::kLevelPage);
    Range range;
    walkPage(model, row, 1, range);
    return range.packed();
}

std::uint32_t SelectedMeasureRangeOfPart(ScoreEngine& model, int row) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx || store::CursorLevel(*ctx, row) < store::kLevelScorePart) return 0;
    CursorPositionGuard keep(&model, row, true);
    model.ReleaseCursorToLevel(row, store::kLevelScorePart);
    Range range;
    int m = 1;
    for (int p = 0; store::SelectPage(*ctx, row, p) == store::kLevelPage; ++p) {
        // The count carries over: when a page ends in measure 9, records before the next page's
        // first bar line belong to 9.
        m = walkPage(model, row, m, range);
        model.ReleaseCursorToLevel(row, store::kLevelScorePart);
    }
    return range.packed();
}

std::uint32_t SelectedMeasureRangeOfStaff(ScoreEngine& model, int row) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx || store::CursorLevel(*ctx, row) < store::kLevelStaff) return 0;
    const bool systemSelected = store::CurrentSystemBlock(*ctx, row).flags() & kBlockSelected;
    Range range;
    // Bar lines move the count here but do not widen the range, so a selected closing bar line
    // adds no measure and no decrement is needed.
    walkStaff(store::CurrentStaffBlock(*ctx, row), 1, systemSelected, false, range);
    return range.packed();
}

}  // namespace model
