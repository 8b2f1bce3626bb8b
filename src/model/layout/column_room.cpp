#include "model/layout/column_room.h"

#include <vector>

#include "model/layout/staff_relayout.h"
#include "model/score_model.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::kEditRow;
constexpr int kMaxBeamGroups = 64;
constexpr int kRounds = 3;

// The re-spacing moved columns, stems and beams as whole boxes: each column is laid out again
// where it now stands, the last first, and then each beam group from its first stem.
void relayoutStaff(ScoreModel& m) {
    store::ScoreContext& ctx = *m.GetContext();
    std::vector<int> columns;
    store::StaffBlockRef b = m.GetRowStaffBlock(kEditRow);
    for (int o = store::streams::nextTopLevel(b, 0); o >= 0; o = store::streams::nextTopLevel(b, o)) {
        const store::TagWord t = store::loadTag(b.record(o));
        if (t == store::tagWord("send")) break;
        if (store::streams::isColumnTag(t)) columns.push_back(o);
    }
    for (auto it = columns.rbegin(); it != columns.rend(); ++it)
        if (store::SetCursorToNote(ctx, kEditRow, *it, 0, 0) != store::kNone) m.RelayoutNoteColumn(*it, 1, kEditRow, 0);
    int column = -1, stem = -1, groups = 0;
    b = m.GetRowStaffBlock(kEditRow);
    for (int off = 0; off >= 0 && groups < kMaxBeamGroups; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (store::streams::isColumnTag(t)) column = off;
        else if (t == store::tagWord("stem")) stem = off;
        else if (t == store::tagWord("beam") && stem >= 0) {
            // The layout reads the group's kind from its first column and starts there.
            if (column >= 0) store::SetCursorToNote(ctx, kEditRow, column, stem, 0);
            m.LayoutColumnStemsAndBeams(stem, 1, kEditRow);
            b = m.GetRowStaffBlock(kEditRow);  // the layout may have grown the block
            ++groups;
        }
    }
}

}  // namespace

int MakeRoomInSystem(ScoreModel& m) {
    store::ScoreContext* ctx = m.GetContext();
    const int staff = m.GetRowStaffIndex(kEditRow);
    if (!ctx || staff < 0) return 0;
    const int at = store::CurrentRecordOffset(*ctx, kEditRow);
    // Laid out again, a column may stand a unit off where the re-spacing put it, closer to its
    // neighbour than the room asks: a further round or two gives the rest.
    int moved = 0;
    for (int round = 0; round < kRounds && MakeRoomForColumns(ctx); ++round) {
        moved = 1;
        for (int n = 0; m.SelectRowStaff(kEditRow, n) == store::kLevelStaff; ++n) relayoutStaff(m);
        m.SelectRowStaff(kEditRow, staff);
    }
    if (moved && at >= 0) store::SetRecordOffset(*ctx, kEditRow, at);
    return moved;
}

}  // namespace model
