// Helpers shared by the layout files.
#include "model/layout/layout_common.h"

#include "model/score_engine.h"

namespace model::layout {

int FindRecordColumnAndStem(store::StaffBlockRef b, int offset, int* column, int* stem) {
    int c = -1, s = -1;
    bool reached = false;
    if (b && store::streams::isStreamOffset(b, offset)) {
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            // Tested before the tag is read, so the record at `offset` never counts as its own
            // column or stem.
            if (off == offset) {
                reached = true;
                break;
            }
            // Offsets grow along the walk; once past the target, no record starts there and both
            // results become -1.
            if (off > offset) break;
            const store::TagWord t = tagAt(b, off);
            if (isColumn(t)) {
                c = off;
                // A stem belongs to the column before it, so a new column drops the stem found so
                // far.
                s = -1;
            } else if (t == kStem) {
                s = off;
            } else if (t == kBarl || t == kSend) {
                c = s = -1;
            }
        }
    }
    if (!reached) c = s = -1;
    if (column) *column = c;
    if (stem) *stem = s;
    return c >= 0 && s >= 0 ? 1 : 0;
}

store::StaffBlockRef rowBlock(ScoreEngine& engine, int row) {
    engine.GetContext();
    return engine.GetRowStaffBlock(row);
}

}  // namespace model::layout
