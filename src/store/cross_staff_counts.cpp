/*
 * Tallies the notes drawn on a neighbouring staff and stores the tallies in the headers of the
 * staves they reach. A full recount walks every staff of a system, a narrower one walks just the
 * current staff, and the adjustment shifts one neighbour's count without walking. All three reach
 * other staves through one bounds-checked, locked visit by index.
 */
#include "store/cross_staff_counts.h"

#include <algorithm>
#include <vector>

#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/stream_steps.h"

namespace store {
namespace {

struct CrossCounts {
    int up = 0;    // notes drawn on the staff above (0x20)
    int down = 0;  // notes drawn on the staff below (0x10, not 0x20)
};

CrossCounts countStaff(StaffBlockRef b) {
    CrossCounts n;
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
        NoteRec note = recordAs<NoteRec>(b.record(off));
        if (!note) continue;
        // A note with both bits set counts as up only, the same precedence as effectiveStep().
        if (note.placement() & NoteRec::kInStaffAbove) ++n.up;
        else if (note.placement() & NoteRec::kInStaffBelow) ++n.down;
    }
    return n;
}

// The staves of the row's system, or null when no system is selected.
SystemBlockRef systemOf(ScoreContext& ctx, int row) {
    return row >= 0 && row < kRowCount ? CurrentSystemBlock(ctx, row) : SystemBlockRef();
}

int staffCountOf(SystemBlockRef system) { return std::clamp<int>(system.staffCount(), 0, kMaxStaves); }

// Applies fn(StaffBlockRef) to staff i of the system, when it exists.
template <class Fn>
void withStaff(SystemBlockRef system, int i, Fn&& fn) {
    // Callers pass i - 1 and i + 1 unchecked; past the outer staves the call does nothing. The
    // lock ends with the call, so fn must not keep the reference.
    if (i < 0 || i >= staffCountOf(system)) return;
    platform::BlockLock staff(system.staffHandle(i));
    if (staff) fn(StaffBlockRef(staff.data()));
}

}  // namespace

void CountCrossStaffNotes(ScoreContext& ctx, int row) {
    SystemBlockRef system = systemOf(ctx, row);
    if (!system || staffCountOf(system) < 2) return;
    const int staves = staffCountOf(system);
    std::vector<CrossCounts> counts(static_cast<std::size_t>(staves));
    for (int i = 0; i < staves; ++i) withStaff(system, i, [&](StaffBlockRef b) { counts[std::size_t(i)] = countStaff(b); });
    // Writing waits until the staves are counted, since a header needs the tallies from both
    // sides. Two notes flagged 0x10 on staff 0 give staff 1 a 2 from above.
    for (int i = 0; i < staves; ++i)
        withStaff(system, i, [&](StaffBlockRef b) {
            b.setNotesFromAbove(std::int16_t(i > 0 ? counts[std::size_t(i - 1)].down : 0));
            b.setNotesFromBelow(std::int16_t(i + 1 < staves ? counts[std::size_t(i + 1)].up : 0));
        });
}

void UpdateNeighbourCrossCounts(ScoreContext& ctx, int row) {
    SystemBlockRef system = systemOf(ctx, row);
    StaffBlockRef own = CurrentStaffBlock(ctx, row);
    if (!system || !own) return;
    const int i = ctx.rows[row].staffIndex;
    const CrossCounts n = countStaff(own);
    withStaff(system, i - 1, [&](StaffBlockRef b) { b.setNotesFromBelow(std::int16_t(n.up)); });
    withStaff(system, i + 1, [&](StaffBlockRef b) { b.setNotesFromAbove(std::int16_t(n.down)); });
}

void AdjustCrossStaffCounts(ScoreContext& ctx, int row, int oldFlags, int newFlags) {
    SystemBlockRef system = systemOf(ctx, row);
    if (!system || CursorLevel(ctx, row) < kLevelStaff) return;
    const int i = ctx.rows[row].staffIndex;
    const int changed = oldFlags ^ newFlags;
    // Used only for a bit that changed: if the old flags had it, the note leaves (-1), otherwise
    // it arrives (+1). From 0 to 0x20, the staff above counts one more from below.
    auto step = [](bool leaves) { return leaves ? -1 : 1; };
    if (changed & NoteRec::kInStaffBelow) {
        withStaff(system, i + 1, [&](StaffBlockRef b) {
            b.setNotesFromAbove(std::int16_t(b.notesFromAbove() + step(oldFlags & NoteRec::kInStaffBelow)));
        });
    } else if (changed & NoteRec::kInStaffAbove) {
        withStaff(system, i - 1, [&](StaffBlockRef b) {
            b.setNotesFromBelow(std::int16_t(b.notesFromBelow() + step(oldFlags & NoteRec::kInStaffAbove)));
        });
    }
}

void SetStaffRecordsSelected(StaffBlockRef block, bool on) {
    if (!block) return;
    for (int off = 0; off >= 0; off = streams::nextRecord(block, off)) RecordView(block.record(off)).setSelected(on);
}

}  // namespace store
