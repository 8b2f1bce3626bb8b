// Whole-group operations of a beam or tuplet group used by the beam layout: each element (the
// begin record and every continuation) stands among the attachments of its stem.
#include <vector>

#include "model/layout/layout_common.h"
#include "model/layout/stem_flip.h"
#include "model/line_objects.h"
#include "model/score_model.h"
#include "store/column_records.h"

namespace model {

using namespace layout;

int CBeamGroup::ForEachStem(const std::function<int(CStemCursor&)>& op) {
    int result = -1;
    for (int i = 0; i < GetSize(); ++i) {
        store::StaffBlockRef b = m_elements[i].GetStaffBlock();
        int column = -1, stem = -1;
        if (!FindRecordColumnAndStem(b, GetElementOffset(i), &column, &stem)) continue;
        CStemCursor cursor(m_model, m_row, stem);
        result = op(cursor);
    }
    return result;
}

int CBeamGroup::FlipEmptyStems() {
    int flipped = 0;
    for (int i = 0; i < GetSize(); ++i) {
        store::StaffBlockRef b = m_elements[i].GetStaffBlock();
        int column = -1, stem = -1;
        if (!FindRecordColumnAndStem(b, GetElementOffset(i), &column, &stem)) continue;
        const store::StemRec s(b.record(stem));
        const store::ShortRect box = s.box();
        if ((box.left >= box.right || box.top >= box.bottom) && s.direction() != store::StemDirection::None)
            flipped += FlipStemRecord(b, stem);
    }
    return flipped;
}

int CBeamGroup::RelayoutColumns(int mode) {
    // The columns are noted first: a column's relayout may remove its arpeggio, which moves every
    // later record of the staff by the same amount.
    std::vector<int> columns;
    columns.reserve(GetSize());
    for (int i = 0; i < GetSize(); ++i) {
        store::StaffBlockRef b = m_elements[i].GetStaffBlock();
        int column = -1, stem = -1;
        FindRecordColumnAndStem(b, GetElementOffset(i), &column, &stem);
        if (column >= 0 && (columns.empty() || columns.back() != column)) columns.push_back(column);
    }
    int done = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        store::StaffBlockRef b = rowBlock(*m_model, m_row);
        if (!b) break;
        const int before = b.sendOffset();
        if (m_model->RelayoutNoteColumn(columns[i], mode, m_row, 0) != -1) ++done;
        const int moved = rowBlock(*m_model, m_row).sendOffset() - before;
        for (std::size_t j = i + 1; j < columns.size(); ++j) columns[j] += moved;
    }
    return done;
}

}  // namespace model
