/*
 * Copies, inserts and searches sign records through their first 18 bytes, and joins the parts of a
 * split sign by a shared 16-bit link id. Link searches run forward from the cursor's own record:
 * the id is read first, the offset is parked in m_nMarkOffset, the search moves the cursor, and
 * the offset is put back. CRecordPair instead walks with a copy of its start cursor and attaches a
 * second cursor to what it finds.
 */
#include "model/tag_cursors.h"

#include <cstring>

#include "model/model_hooks.h"
#include "model/painter.h"
#include "model/score_model.h"
#include "model/view_services.h"
#include "store/column_records.h"
#include "store/record_view.h"

namespace model {

int CTagCursor::Paste(CRecordCursor& source, CopiedData) {
    // The answer is 18 even when nothing was copied, so it does not tell whether the paste took
    // place.
    std::uint8_t* to = GetDataSized(kSize);
    const std::uint8_t* from = source.GetDataSized(kSize);
    if (IsBound() && !IsDetached() && to && from) {
        std::memmove(to, from, kSize);
        // The tag is read from the pasted bytes, not from m_tag, because the copy overwrites the
        // record's header too.
        FitSymbolToGlyph(*m_pModel, store::loadTag(to), m_nOffset);
    }
    return kSize;
}

int CTagCursor::Insert(const platform::Rect& scoreRect, int value) {
    const int offset = InsertAt(scoreRect, m_tag, kSize);
    // Only the low 8 bits are kept: 0x104 is stored as 4.
    if (offset > 0) GetData()[16] = std::uint8_t(value);
    return offset;
}

int CTagCursor::FindAtPoint(platform::Point scorePoint) {
    const platform::Point p = ToBlockPoint(scorePoint.x, scorePoint.y);
    return FindAt(p.x, p.y, m_tag);
}

int CTagCursor::FindLinked(store::TagWord tag, store::LinkField field) {
    const std::uint8_t* start = GetData();
    // The tag check ensures that the link id is read from a record of the cursor's own kind.
    if (!start || IsDetached() || store::loadTag(start) != m_tag) return -1;
    const std::uint16_t id = store::linkIdAt(start, store::LinkField::FullRecord);
    m_nMarkOffset = m_nOffset;
    const int found = FindNextLinked(tag, field, id);
    m_nOffset = m_nMarkOffset;
    return found;
}

std::uint8_t* CSlurCursor::SetShapeValue(int value, bool flag) {
    std::uint8_t* p = GetDataIf(GetTag(), store::CurveRec::kLength);
    // With flag false, 5 is stored as 0x85.
    if (p) store::SlurRec(p).setPlaybackByte(std::uint8_t(flag ? value : value | 0x80));
    return p;
}

void CTupletCursor::SetRatio(int shown, int inTimeOf) {
    store::TupletRec tuplet = store::recordAs<store::TupletRec>(GetData());
    if (!tuplet) return;
    tuplet.setShownNumber(std::uint8_t(shown));
    tuplet.setInTimeOf(std::uint8_t(inTimeOf));
    if (IsDetached()) return;
    const std::uint16_t id = tuplet.linkId();
    m_nMarkOffset = m_nOffset;
    // Each hit moves the cursor onto the "tup~" found, and the next search goes on from there;
    // hence the id is read before the loop and the offset restored after it.
    while (FindNextLinked(store::tagWord("tup~"), store::LinkField::StemGroupCont, id) >= 0) {
        if (store::TupletContRec cont = store::recordAs<store::TupletContRec>(GetData())) {
            cont.setShownNumber(std::uint8_t(shown));
            cont.setInTimeOf(std::uint8_t(inTimeOf));
        }
    }
    m_nOffset = m_nMarkOffset;
}

CRecordPair::CRecordPair(ScoreModel* model, int row, int offset, store::TagWord tag) {
    CRecordCursor probe(model, row, offset);
    const std::uint8_t* p = probe.GetData();
    // On a mismatch both cursors stay unattached.
    if (!p || store::loadTag(p) != tag) return;
    m_start.Attach(model, row, offset);
    FindContinuation();
}

int CRecordPair::FindContinuation() {
    const std::uint8_t* start = m_start.GetData();
    if (!start || m_start.IsDetached()) return 0;
    // The fourth character sits in the top byte of the tag word, so replacing that byte turns
    // "slur" into "slu-".
    const store::TagWord far = (store::loadTag(start) & 0x00FFFFFF) | store::TagWord('-') << 24;
    const std::uint16_t id = store::linkIdAt(start, store::LinkField::FullRecord);
    CRecordCursor walk = m_start;
    if (walk.FindNextLinked(far, store::LinkField::FullRecord, id) < 0) return 1;
    m_end.Attach(m_start.GetModel(), m_start.GetRow(), walk.GetOffset());
    return 2;
}

int CRecordPair::SetHidden(int mode) {
    const int was = m_start.SetHidden(mode);
    m_end.SetHidden(mode);
    return was;
}

bool IsRecordVisible(const Painter& painter, std::uint8_t flags) {
    if (!(flags & store::RecordView::kHidden)) return true;
    // Printing is tested first, so a hidden record stays off paper even while it is selected.
    if (painter.isPrinting()) return false;
    return (flags & store::RecordView::kSelected) || (modelHooks().EditModeWord() & 0x10000);
}

}  // namespace model
