// Gathering the stems of a beam or tuplet group.
#include "model/layout/group_stems.h"

#include "model/layout/layout_common.h"
#include "model/score_engine.h"
#include "store/column_records.h"

namespace model::layout {

// Refills `out` from the start, so entries of an earlier group are not kept. The walk ends when
// the iterator answers a negative offset or the array is full.
int CollectGroupStems(GroupStemIterator& it, store::TagWord columnTag, GroupStems& out, bool crossStaff) {
    out.count = 0;
    for (int s = it.First(columnTag); s >= 0 && out.count < GroupStems::kMax; s = it.Next()) {
        GroupStem& g = out.items[out.count++];
        g.column = it.column;
        g.stem = it.stem;
        g.groupRecord = it.groupRecord;
        g.firstStep = it.firstStep;
        g.lastStep = it.lastStep;
        // These defaults stand when crossStaff is false or none of the stem's notes is marked.
        g.offsetBelow = g.offsetAbove = 0;
        g.hasOwnStaffNote = 1;
        if (crossStaff) {
            // Only a stem with a note marked for another staff pays for the neighbour lookup.
            store::StaffBlockRef b = rowBlock(*it.model, it.row);
            bool marked = false;
            int seen = 0;
            // The stem's own note count ends the scan, so notes of the next stem are not examined;
            // records other than notes are stepped over uncounted.
            const int n = store::StemRec(b.record(s)).noteCount();
            for (int off = store::streams::nextRecord(b, s); off >= 0 && seen < n;
                 off = store::streams::nextRecord(b, off)) {
                const std::uint8_t* r = b.record(off);
                if (store::loadTag(r) != kNote) continue;
                ++seen;
                marked = marked || store::viewOf<store::NoteRec>(r).inOtherStaff();
            }
            if (marked) {
                g.offsetBelow = it.OffsetBelow();
                // Negated to point upward: an OffsetAbove() of 300 is stored as -300.
                g.offsetAbove = -it.OffsetAbove();
                g.hasOwnStaffNote = it.HasOwnStaffNote();
            }
        }
    }
    return out.count;
}

}  // namespace model::layout
