// Arpeggio placement: an "arpg" record stands after its column record, before the first stem,
// and covers the stems that carry the mark (byte 27 bit 7). A cross-staff arpeggio is two
// records with one id in adjacent staves whose boxes are kept equal. Row 3 serves the partner
// searches and is put back around them.
#include <algorithm>
#include <climits>

#include "model/column_cursor.h"
#include "model/cursor_guards.h"
#include "model/layout/layout_common.h"
#include "model/layout/layout_hooks.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "model/sign_cursors.h"
#include "model/staff_metrics.h"
#include "platform/app_settings.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_levels.h"
#include "store/staff_records.h"

namespace model {

using namespace layout;

namespace {

constexpr int kMinGap = 5;    // arpeggio right edge to column left, score units
constexpr int kMaxGap = 20;
constexpr std::uint8_t kStemMark = store::StemRec::kUnderArpeggio;
// Set on the lower half of a pair settled from the staff above, and cleared when the linking walk
// reaches that half.
constexpr std::uint8_t kPassMark = store::ArpeggioRec::kJustPaired;
constexpr int kDefaultValueByte = 109;    // arpeggio default value in the document settings
using store::kWalkRow;
constexpr int kStaffLevel = 256;

// These tags close the run of records that belongs to one column. The walks below stop here, or
// they would take in the stems of the next column.
bool endsColumn(store::TagWord t) { return t == kVrte || t == kGrcn || t == kBarl || t == kSend; }

bool stemMarked(store::StaffBlockRef b, int off) { return store::StemRec(b.record(off)).underArpeggio(); }
bool selectedAt(store::StaffBlockRef b, int off) { return store::RecordView(b.record(off)).isSelected(); }

// The spread that InsertOverSelection stores in the records it places.
int arpeggioDefaultValue() { return platform::programSettings().enfDocument.u8(kDefaultValueByte); }

}  // namespace

// Walks forward from the column record and gives up at the first stem or column end, since an
// arpeggio can only stand before the stems. The output cursor may be null and is attached only on
// success.
bool CRecordCursor::FindColumnArpeggio(CRecordCursor* arpeggio) const {
    const std::uint8_t* c = GetData();
    if (!c || IsDetached() || store::loadTag(c) != kVrte) return false;
    store::StaffBlockRef b = GetStaffBlock();
    for (int off = store::streams::nextRecord(b, m_nOffset); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (t == kArpg) {
            // Only when a stem follows: a column without stems has no arpeggio.
            for (int s = store::streams::nextRecord(b, off); s >= 0; s = store::streams::nextRecord(b, s)) {
                const store::TagWord u = tagAt(b, s);
                if (u == kStem) {
                    if (arpeggio) arpeggio->Attach(m_pModel, m_nRow, off);
                    return true;
                }
                if (endsColumn(u)) return false;
            }
            return false;
        }
        if (t == kStem || endsColumn(t)) return false;
    }
    return false;
}

// Goes from the column to its arpeggio, to the partner record and back to that record's column.
// FindPartner leaves row 3 on the partner's staff and the answered cursor reads through that row,
// so a caller that wants its old position must restore row 3 after it has finished with the
// column.
bool CRecordCursor::FindArpeggioPartnerColumn(CRecordCursor& column) const {
    CArpeggioCursor arpeggio;
    if (!FindColumnArpeggio(&arpeggio) || !arpeggio.IsCrossStaff()) return false;
    CArpeggioCursor partner;
    if (!arpeggio.FindPartner(partner, 0)) return false;
    const int c = partner.FindColumnOffset();
    if (c < 0) return false;
    column.Attach(m_pModel, partner.GetRow(), c);
    return true;
}

void CArpeggioCursor::SetDirection(int value) {
    if (std::uint8_t* a = GetDataSized(kSize)) store::ArpeggioRec(a).setDirection(std::uint8_t(value));
}

// The arpeggio stands behind its column record, so the nearest column tag before it is its own
// column. An unbound or detached cursor answers -1.
int CArpeggioCursor::FindColumnOffset() {
    if (!IsBound() || IsDetached() || m_nOffset < 0) return -1;
    ScoreScanner scanner(m_pModel, m_nRow);
    return scanner.FindLastTagBefore(m_nOffset, kVrte);
}

bool CArpeggioCursor::AttachColumnCursor(CColumnCursor& cursor) {
    const int c = FindColumnOffset();
    if (c < 0) return false;
    cursor.Attach(m_pModel, m_nRow, c);
    return true;
}

// Takes the height from the marked stems and the horizontal place from the column's left edge. It
// needs a record that closes the column and fails without changes when the stream runs out first.
// With no marked stem it succeeds and leaves the box as it is.
bool CArpeggioCursor::PlaceBesideColumn() {
    const store::ArpeggioRec a(GetDataSized(kSize));
    if (!a || IsDetached()) return false;
    store::StaffBlockRef b = GetStaffBlock();
    store::ShortRect stems;
    ResetForUnion(stems);
    bool ended = false;
    for (int off = store::streams::nextRecord(b, m_nOffset); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (endsColumn(t)) {
            ended = true;
            break;
        }
        if (t == kStem && stemMarked(b, off)) UnionShortRect(stems, store::StemRec(b.record(off)).box());
    }
    if (!ended) return false;
    // Still inverted means that no marked stem was united into the rectangle.
    if (stems.left > stems.right) return true;
    const int column = FindColumnOffset();
    if (column < 0) return false;
    const int c = store::ColumnRec(b.record(column)).box().left;
    store::ShortRect box = a.box();
    // With the column's left edge at 100, a right edge at 98 leaves a gap of 2 and moves to 95,
    // and one at 70 leaves 30 and moves to 80. A gap from 5 to 20 keeps the left edge, and only
    // the width is set back to kWidth.
    const int d = c - box.right;
    int left = box.left, right;
    if (d < kMinGap) {
        right = c - kMinGap;
        left = right - kWidth;
    } else if (d > kMaxGap) {
        right = c - kMaxGap;
        left = right - kWidth;
    } else {
        right = left + kWidth;
    }
    a.setBox({std::int16_t(left), stems.top, std::int16_t(right), stems.bottom});
    // The anchor distance runs from the arpeggio's left edge to the column's left edge, so it has
    // to follow each change of the box.
    a.setAnchorDx(std::int16_t(c - left));
    return true;
}

// Looks for the record with the same link id in the one neighbouring staff where the other half
// can stand. Row 3 is moved there and stays there, also on failure, and the partner cursor is
// bound to it, so callers hold a position mark for as long as they use the partner. A flagMask of
// 0 accepts any working marks.
bool CArpeggioCursor::FindPartner(CArpeggioCursor& partner, int flagMask) {
    const store::ArpeggioRec a(GetDataSized(kSize));
    if (!a || IsDetached()) return false;
    const std::uint16_t id = a.linkId();
    const int first = a.firstStaff();
    // A cursor that already works on row 3 needs no copy; its own row is then the one that moves.
    if (m_nRow != kWalkRow && !m_pModel->CopyCursorPosition(kWalkRow, m_nRow, kStaffLevel)) return false;
    const int staff = m_pModel->GetRowStaffIndex(kWalkRow);
    // With a first staff of 2, the half in staff 2 looks in staff 3, and the half in staff 3 looks
    // in staff 2.
    if (staff < 0 || !m_pModel->SelectRowStaff(kWalkRow, staff == first ? staff + 1 : staff - 1)) return false;
    partner.Attach(m_pModel, kWalkRow, 0);
    for (int off = partner.FindNext(kArpg); off >= 0; off = partner.FindNext(kArpg)) {
        const store::ArpeggioRec p(partner.GetData());
        if (p.linkId() == id && (p.workingMarks() & flagMask) == flagMask) return true;
    }
    return false;
}

// Gives both halves one common box in score coordinates: the horizontal extent of the one further
// left, and a height that spans both. Each anchor distance is corrected so that the anchor point
// itself stays where it was.
void CArpeggioCursor::AlignWith(CArpeggioCursor& partner) {
    platform::Rect r1, r2;
    int dx1 = GetRectScore(r1);
    int dx2 = partner.GetRectScore(r2);
    platform::Rect common;
    if (r1.left <= r2.left) {
        common.left = r1.left;
        common.right = r1.right;
        // With left edges at 40 and 46 and a distance of 10, the second becomes 16, and 40 + 16 is
        // the same point as 46 + 10.
        dx2 += r2.left - r1.left;
    } else {
        common.left = r2.left;
        common.right = r2.right;
        dx1 += r1.left - r2.left;
    }
    common.top = std::min(r1.top, r2.top);
    common.bottom = std::max(r1.bottom, r2.bottom);
    common.bottom += (common.bottom - common.top) % kRepeatHeight;
    SetRectScore(common, dx1);
    partner.SetRectScore(common, dx2);
}

// Places the arpeggio and, for a cross-staff one, its partner, then makes the two boxes equal. A
// direction of -1 keeps the stored one. A single-staff arpeggio answers its plain offset; a
// cross-staff one answers its own offset in the low 16 bits and the partner's in the high 16, so
// 0x120 and 0x340 give 0x03400120. A high half of 0xFFFF says that no partner was placed, and -1
// that the arpeggio itself could not be.
int CArpeggioCursor::Relayout(int direction) {
    if (!m_pModel) return -1;
    // FindPartner moves row 3, and this puts it back on every return below.
    ScorePositionMark keep(m_pModel, kWalkRow, true);
    if (!PlaceBesideColumn()) return -1;
    if (direction != -1) SetDirection(direction);
    if (!IsCrossStaff()) return m_nOffset;
    int answer = int(0xFFFF0000u | std::uint32_t(m_nOffset & 0xFFFF));
    CArpeggioCursor partner;
    if (FindPartner(partner, 0)) {
        if (partner.PlaceBesideColumn()) {
            AlignWith(partner);
            if (direction != -1) partner.SetDirection(direction);
            answer = int(std::uint32_t(partner.GetOffset()) << 16 | std::uint32_t(m_nOffset & 0xFFFF));
        }
    } else if (const store::ArpeggioRec a{GetDataSized(kSize)}) {
        // Without a partner the record becomes a single-staff arpeggio, which is one whose first
        // and last staff are equal. The answer still carries 0xFFFF in its high half.
        const auto staff = std::uint8_t(m_pModel->GetRowStaffIndex(m_nRow));
        a.setLastStaff(staff);
        a.setFirstStaff(staff);
    }
    return answer;
}

// The hit test also moves this cursor onto the arpeggio it finds, and the relayout then works on
// that record.
int CArpeggioCursor::RelayoutAt(platform::Point scorePoint, int direction) {
    const platform::Point p = ToBlockPoint(scorePoint.x, scorePoint.y);
    if (FindAt(p.x, p.y, kArpg) < 0) return -1;
    return Relayout(direction);
}

// Adds both the old and the new box to the dirty rectangle, which may already hold other areas, so
// that the place left behind is redrawn too.
int CArpeggioCursor::MoveBy(int dx, int dy, platform::Rect& dirty) {
    platform::Rect r;
    const int anchor = GetRectScore(r);
    if (!GetData()) return 0;
    dirty = dirty.united(r);
    r.offset(dx, dy);
    SetRectScore(r, anchor);
    dirty = dirty.united(r);
    return dirty.isEmpty() ? 0 : 1;
}

// Clears only the arpeggio bit and keeps the stem's other marks. It answers the number of stems
// changed once the column's end is reached; if the stream ends first it answers -1, although marks
// met on the way are already cleared.
int CArpeggioCursor::ClearStemMarks() {
    if (!GetData() || IsDetached()) return -1;
    store::StaffBlockRef b = GetStaffBlock();
    int cleared = 0;
    for (int off = store::streams::nextRecord(b, m_nOffset); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (endsColumn(t)) return cleared;
        if (t == kStem && stemMarked(b, off)) {
            const store::StemRec stem(b.record(off));
            stem.setArpeggioMarks(std::uint8_t(stem.arpeggioMarks() & ~kStemMark));
            ++cleared;
        }
    }
    return -1;
}

// The offset is read before the removal, so that the MIDI refresh still names the place where the
// record stood. A failed removal leaves the MIDI data alone.
bool CArpeggioCursor::RemoveAndRefresh() {
    const int offset = m_nOffset;
    if (!Remove()) return false;
    if (store::ScoreContext* ctx = GetContext()) layoutServices().CreateMidiOfMeasure(*ctx, m_nRow, -offset);
    return true;
}

// The marks have to go first, because the walk over the column's stems starts from the arpeggio
// record.
bool CArpeggioCursor::DeleteArpeggio() {
    ClearStemMarks();
    return RemoveAndRefresh();
}

// Deletes this half, moves the cursor's own row to the other staff to delete the half with the
// same id, and selects the original staff again. It is true only if both went; when the partner is
// not found, the first half stays deleted.
bool CArpeggioCursor::DeleteWithPartner() {
    const store::ArpeggioRec a(GetDataSized(kSize));
    if (!a) return false;
    if (!IsCrossStaff()) return DeleteArpeggio();
    // The id and the staves are read now, because the record that holds them is gone after the
    // first deletion.
    const std::uint16_t id = a.linkId();
    const int staff = m_pModel->GetRowStaffIndex(m_nRow);
    const int other = staff == a.firstStaff() ? staff + 1 : staff - 1;
    if (!DeleteArpeggio()) return false;
    if (!m_pModel->SelectRowStaff(m_nRow, other)) return false;
    Attach(m_pModel, m_nRow, 0);
    const int found = FindNextLinked(kArpg, store::LinkField::FullRecord, id);
    const bool ok = found >= 0 && DeleteArpeggio();
    m_pModel->SelectRowStaff(m_nRow, staff);
    return ok;
}

// Answers -1 when nothing was deleted, 1 when only the arpeggio at the point went and 2 when its
// partner went too. The partner must lie under the same point as well as carry the same id, which
// relies on the two halves having equal boxes.
int CArpeggioCursor::DeleteAt(platform::Point scorePoint) {
    const platform::Point p = ToBlockPoint(scorePoint.x, scorePoint.y);
    if (FindAt(p.x, p.y, kArpg) < 0) return -1;
    const store::ArpeggioRec a(GetData());
    if (!IsCrossStaff()) return DeleteArpeggio() ? 1 : -1;
    // The partner is found before anything is deleted, so a missing one leaves a clear answer.
    const std::uint16_t id = a.linkId();
    const int staff = m_pModel->GetRowStaffIndex(m_nRow);
    const int other = staff == a.firstStaff() ? staff + 1 : staff - 1;
    const int own = m_nOffset;
    int partnerOffset = -1;
    if (m_pModel->SelectRowStaff(m_nRow, other)) {
        CArpeggioCursor partner(m_pModel, m_nRow, 0);
        const platform::Point q = partner.ToBlockPoint(scorePoint.x, scorePoint.y);
        if (partner.FindAt(q.x, q.y, kArpg) >= 0 && store::ArpeggioRec(partner.GetData()).linkId() == id)
            partnerOffset = partner.GetOffset();
        m_pModel->SelectRowStaff(m_nRow, staff);
    }
    SetOffset(own);
    if (!DeleteArpeggio()) return -1;
    if (partnerOffset < 0) return 1;
    if (!m_pModel->SelectRowStaff(m_nRow, other)) return 1;
    // The offset found earlier still holds, because the first deletion changed the block of a
    // different staff.
    CArpeggioCursor partner(m_pModel, m_nRow, partnerOffset);
    const int answer = partner.DeleteArpeggio() ? 2 : 1;
    m_pModel->SelectRowStaff(m_nRow, staff);
    return answer;
}

// Turns the two halves into independent single-staff arpeggios: each gets a fresh link id and its
// own staff as both first and last. The partner takes over this half's direction and spread, and
// both are then placed anew by the stems of their own column.
bool CArpeggioCursor::SplitCrossStaff() {
    store::ArpeggioRec a(GetDataSized(kSize));
    if (!a || !m_pModel) return false;
    const int s = m_pModel->GetRowStaffIndex(m_nRow);
    if (s < 0) return false;
    // The record names both staves, so the other half's staff is whichever of the two this one is
    // not.
    const int o = s == a.firstStaff() ? a.lastStaff() : a.firstStaff();
    ScorePositionMark keepWalk(m_pModel, kWalkRow, true);
    CArpeggioCursor partner;
    if (!FindPartner(partner, 0)) return false;
    const store::ArpeggioRec p(partner.GetData());
    p.setLastStaff(std::uint8_t(o));
    p.setFirstStaff(std::uint8_t(o));
    p.setLinkId(store::NextLinkId());
    p.setDirection(a.direction());
    p.setSpread(a.spread());
    const int partnerColumn = partner.FindColumnOffset();
    {
        // Row 0 is put on the partner's staff for the column relayout. Both marks end with this
        // block, so the code after it reads the cursor's own staff again.
        ScorePositionMark keepEdit(m_pModel, 0, true);
        ScorePositionMark keepOwn(m_pModel, m_nRow, true);
        if (partnerColumn >= 0 && m_pModel->CopyCursorPosition(0, kWalkRow, kStaffLevel))
            m_pModel->RelayoutNoteColumn(partnerColumn, 1, 0, 0);
    }
    // The relayout ran in between, so the record is fetched again rather than reached through the
    // earlier pointer.
    a = store::ArpeggioRec(GetDataSized(kSize));
    if (!a) return false;
    a.setLinkId(store::NextLinkId());
    a.setLastStaff(std::uint8_t(s));
    a.setFirstStaff(std::uint8_t(s));
    return PlaceBesideColumn();
}

// Tells whether the figure still has something to spread. A cross-staff arpeggio counts as
// required without a look at its stems. Otherwise only a single marked stem with a single note
// makes it superfluous; with no marked stem at all the answer is true.
bool CArpeggioCursor::IsRequired() {
    if (!GetDataSized(kSize)) return false;
    if (IsCrossStaff()) return true;
    store::StaffBlockRef b = GetStaffBlock();
    int marked = 0, notes = 0;
    for (int off = store::streams::nextRecord(b, m_nOffset); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (endsColumn(t)) break;
        if (t == kStem && stemMarked(b, off)) {
            ++marked;
            // Holds the count of the last marked stem, which matters only when that stem is the
            // only one.
            notes = store::StemRec(b.record(off)).noteCount();
        }
    }
    return !(marked == 1 && notes == 1);
}

// Sets how far the arpeggio may be dragged: to the right up to the column's left edge, or the
// smaller of the two columns' edges for a cross-staff one. The answer is 1 in every case, and
// without a column the range comes back as it was passed.
int CArpeggioCursor::GetDragLimits(std::pair<int, int>& range) {
    CColumnCursor column;
    if (!AttachColumnCursor(column)) return 1;
    column.GetNeighbourLimits(range);
    const std::uint8_t* c = column.ColumnRecord();
    if (c) range.second = store::viewOf<store::ColumnRec>(c).box().left;
    if (IsCrossStaff()) {
        ScorePositionMark keep(m_pModel, kWalkRow, true);
        CArpeggioCursor partner;
        CColumnCursor other;
        if (FindPartner(partner, 0) && partner.AttachColumnCursor(other)) {
            other.GetNeighbourLimits(range);
            if (const std::uint8_t* pc = other.ColumnRecord())
                range.second = std::min<int>(range.second, store::viewOf<store::ColumnRec>(pc).box().left);
        }
    }
    // Keeps the drag within the largest gap that PlaceBesideColumn allows: with a right limit of
    // 100 the left limit is at least 80 - kWidth. The difference is taken in 64 bits because
    // CheckDragPosition starts from INT_MIN and INT_MAX, whose distance does not fit an int.
    if ((long long)range.second - range.first > kWidth + kMaxGap) range.first = range.second - kWidth - kMaxGap;
    return 1;
}

// True when the box lies strictly between the limits, with the correction left untouched.
// Otherwise the correction is the shift that brings the box just inside the limit it passed, or
// back to its place before the drag if it was already beyond that limit.
bool CArpeggioCursor::CheckDragPosition(const platform::Rect& before, int& correction) {
    std::pair<int, int> range{INT_MIN, INT_MAX};
    GetDragLimits(range);
    const store::ArpeggioRec a(GetData());
    if (!a) return false;
    const int x0 = a.box().left, x1 = a.box().right;
    const auto [lo, hi] = range;
    if (lo < x0 && x1 < hi) return true;
    if (lo < x0) {
        // With a limit of 100 and a right edge of 104, a box that was at 98 gets 100 - 104 - 1 =
        // -5 and ends at 99. One that was already at 102 gets -2 and returns there.
        correction = before.right < hi ? hi - x1 - 1 : before.right - x1;
        return false;
    }
    // The mirror case: a limit of 50 and a left edge of 47 give 50 - 47 + 1 = 4, which puts the
    // edge at 51.
    correction = before.left > lo ? lo - x0 + 1 : before.left - x0;
    return false;
}

// Lays one arpeggio over the selected chords of a single staff or of two adjacent ones. A survey
// that writes nothing measures the selection and refuses unsuitable ones, then the records are
// placed, the stems marked and the final boxes computed. The answer packs the offset in the first
// staff into the low 16 bits and that in the second into the high 16; -1 is a refusal. The row
// returns to its old position.
int CArpeggioCursor::InsertOverSelection(int direction, bool hidden) {
    if (!m_pModel) return -1;
    ScoreModel& model = *m_pModel;
    const int row = m_nRow < 0 ? 0 : m_nRow;
    ScorePositionMark keep(&model, row, true);
    const int part = model.GetRowPartIndex(row);
    if (part < 0) return -1;

    // 1. Survey the selected chords from the first system that holds one.
    int counted = 0, oneNoteStems = 0, markedStems = 0, n = 0, F = -1, L = -1;
    // X and V are the left edge and width of the first counted stem's box. F and L number the
    // first and last staff with a counted stem in n, which runs on across systems, and stemsBefore
    // is the number of staves in the systems passed before. With 4 staves passed, F = 5 and L = 6
    // become staves 1 and 2 of their system.
    int X = 0, V = 0, stemsBefore = 0;
    int foundPage = -1, foundSystem = -1;
    bool existing = false, existingCross = false;
    int existingFirst = -1, existingLast = -1, existingDirection = -1;
    std::uint16_t existingId = 0;
    platform::Rect figure;
    // Both loops stop after the first system with a counted stem, so a selection that goes on into
    // later systems is cut off there.
    for (int pg = 0; foundPage < 0 && model.SelectRowPage(row, pg); ++pg) {
        for (int sy = 0; foundPage < 0 && model.SelectRowSystem(row, sy); ++sy) {
            // This flag on the system block makes every column and stem in it count as selected,
            // whatever their own flags say.
            const bool wholeSystem = model.GetRowSystemBlock(row) && (model.GetRowSystemBlock(row).flags() & 0x80);
            const int staves = model.GetRowStaffCount(row);
            for (int st = 0; st < staves; ++st, ++n) {
                // A skipped staff still advances n, which keeps F and L usable as staff indices
                // later.
                if (!model.SelectRowStaff(row, st)) continue;
                store::StaffBlockRef b = model.GetRowStaffBlock(row);
                if (!wholeSystem && !(b.flags() & 0x80)) continue;
                platform::Rect staffRect;
                model.GetStaffRect(row, &staffRect);
                for (int c = 0; c >= 0; c = store::streams::nextRecord(b, c)) {
                    if (tagAt(b, c) != kVrte || !(wholeSystem || selectedAt(b, c))) continue;
                    int first = store::streams::nextRecord(b, c);
                    while (first >= 0 && tagAt(b, first) != kStem && tagAt(b, first) != kArpg)
                        first = store::streams::nextRecord(b, first);
                    if (first < 0) return -1;
                    if (tagAt(b, first) == kArpg) {
                        const store::ArpeggioRec a(b.record(first));
                        existing = true;
                        // An existing figure is remembered here so that the refusals below can
                        // compare it with the request, and so that a cross-staff one can keep its
                        // range and id.
                        existingDirection = a.direction();
                        if (a.firstStaff() != a.lastStaff()) {
                            existingCross = true;
                            existingFirst = a.firstStaff();
                            existingLast = a.lastStaff();
                            existingId = a.linkId();
                        }
                        if (store::streams::nextRecord(b, first) < 0) return -1;
                    }
                    CColumnCursor column(&model, row, c);
                    bool firstOfColumn = true;
                    for (int s = column.StemOffset(0); s >= 0; s = column.NextStem()) {
                        const store::StemRec sr(b.record(s));
                        if (!(wholeSystem || sr.isSelected())) continue;
                        // A selected stem without notes refuses the whole request.
                        if (sr.noteCount() == 0) return -1;
                        const store::ShortRect sb = sr.box();
                        // The first counted stem fixes the reference position, the top of the
                        // figure and its horizontal place. The staff's origin is added because the
                        // figure is kept in score coordinates.
                        if (counted == 0) {
                            X = sb.left;
                            V = sb.right - sb.left;
                            F = n;
                            figure.top = sb.top + staffRect.top;
                            figure.right = staffRect.left + X - kWidth / 2;
                            figure.left = figure.right - kWidth;
                        } else if (firstOfColumn && std::abs(sb.left - X) > V) {
                            // The chords have to stand at about the same place: with X = 120 and V
                            // = 12, the first counted stem of a further column may start from 108
                            // to 132, and one at 133 refuses the request.
                            return -1;
                        }
                        firstOfColumn = false;
                        ++counted;
                        if (sr.noteCount() == 1) ++oneNoteStems;
                        if (sr.arpeggioMarks() & kStemMark) ++markedStems;
                        L = n;
                        // A second cursor fetches the first stem, so that the walk in progress on
                        // `column` keeps its place. The bottom is overwritten for each counted
                        // stem, so the last column reached decides it.
                        CColumnCursor firstWalk(&model, row, c);
                        figure.bottom = store::StemRec(b.record(firstWalk.StemOffset(0))).box().bottom + staffRect.top;
                    }
                }
            }
            if (counted > 0) {
                foundPage = pg;
                foundSystem = sy;
            } else {
                stemsBefore = n;
            }
        }
    }
    // 2. Refusals.
    if (counted == 0 || L - F > 1) return -1;
    // One stem with one note has nothing to spread; IsRequired uses the same rule.
    if (counted == 1 && oneNoteStems == 1) return -1;
    // The selection already carries this arpeggio in the same direction, so there is nothing to
    // change.
    if (markedStems == counted && F == L && !existingCross && existingDirection == direction) return -1;
    if (existing && markedStems == 0) return -1;
    // 3. The staff range within the system.
    F -= stemsBefore;
    L -= stemsBefore;
    std::uint16_t id = 0;
    if (existingCross) {
        // A selection that shares neither end with the existing pair is refused. One that covers a
        // single half is widened to the pair's staves and keeps its id, so that the half outside
        // the selection stays linked: for a pair on 1 and 2 and a selection in staff 2, F and L
        // become 1 and 2.
        if (F != existingFirst && L != existingLast) return -1;
        if (F == L) {
            F = existingFirst;
            L = existingLast;
            id = existingId;
        }
    }
    if (id == 0) id = store::NextLinkId();
    // 4. Place one record per staff.
    model.SelectRowPage(row, foundPage);
    model.SelectRowSystem(row, foundSystem);
    const bool wholeSystem = model.GetRowSystemBlock(row) && (model.GetRowSystemBlock(row).flags() & 0x80);
    int answer = 0, placed = 0;
    int placedStaff[2] = {-1, -1}, placedOffset[2] = {-1, -1};
    const int staves = model.GetRowStaffCount(row);
    for (int st = 0; st < staves; ++st) {
        if (!model.SelectRowStaff(row, st)) continue;
        store::StaffBlockRef b = model.GetRowStaffBlock(row);
        if (!wholeSystem && !(b.flags() & 0x80)) continue;
        platform::Rect staffRect;
        model.GetStaffRect(row, &staffRect);
        for (int c = 0; c >= 0; c = store::streams::nextRecord(b, c)) {
            if (tagAt(b, c) != kVrte || !(wholeSystem || selectedAt(b, c))) continue;
            int first = store::streams::nextRecord(b, c);
            while (first >= 0 && tagAt(b, first) != kStem && tagAt(b, first) != kArpg)
                first = store::streams::nextRecord(b, first);
            if (first < 0) return -1;
            CArpeggioCursor arp(&model, row, first);
            if (tagAt(b, first) == kArpg) {
                // An existing record is reused. Its box is relative to the staff, so the staff's
                // origin is taken off the figure again.
                platform::Rect box = figure;
                box.offset(-staffRect.left, -staffRect.top);
                const store::ArpeggioRec existingFigure(b.record(first));
                existingFigure.setBox(ShortRectFromRect(box));
                existingFigure.setAnchorDx(0);
            } else {
                CRecordCursor at(&model, row, first);
                const int inserted = at.InsertBefore(figure, kArpg, kSize, store::kTypeArpeggio);
                if (inserted < 0) return -1;
                // The insertion changed the staff's block, so the reference is taken again before
                // any record is read through it.
                b = model.GetRowStaffBlock(row);
                arp.SetOffset(inserted);
                first = inserted;
            }
            const store::ArpeggioRec a(b.record(first));
            a.setLinkId(id);
            a.setFirstStaff(std::uint8_t(F));
            a.setLastStaff(std::uint8_t(L));
            a.setDirection(std::uint8_t(direction));
            a.setSpread(std::uint8_t(arpeggioDefaultValue()));
            a.setAnchorDx(std::int16_t(store::ColumnRec(b.record(c)).anchorX() - a.box().left));
            if (hidden) a.setHidden(true);
            if (placed < 2) {
                placedStaff[placed] = st;
                placedOffset[placed] = first;
                // A first figure at 0x80 and a second at 0xC0 give 0x00C00080.
                answer |= (first & 0xFFFF) << (16 * placed);
            }
            ++placed;
            CColumnCursor column(&model, row, c);
            for (int s = column.StemOffset(0); s >= 0; s = column.NextStem())
                if (wholeSystem || selectedAt(b, s)) {
                    const store::StemRec stem(b.record(s));
                    // The marks must be set before the final relayout, which takes the arpeggio's
                    // height from the marked stems alone.
                    stem.setArpeggioMarks(std::uint8_t(stem.arpeggioMarks() | kStemMark));
                }
            break;  // one figure per staff
        }
    }
    // 5. MIDI of the measures that hold the arpeggio.
    for (int i = 0; i < 2 && i < placed; ++i) {
        if (model.SelectRowStaff(row, placedStaff[i]))
            layoutServices().CreateMidiOfMeasure(*model.GetContext(), row, -placedOffset[i]);
    }
    // 6. Final places.
    if (placed > 0 && model.SelectRowStaff(row, placedStaff[0])) {
        // One call is enough for both staves, because Relayout finds the partner by its id and
        // places it too. It therefore has to wait until both records exist.
        Attach(&model, row, placedOffset[0]);
        Relayout(direction);
    }
    return answer;
}

// Walks the staves from the top and settles each arpeggio's link again: it is paired with a record
// of the same id in the next staff, or made a single-staff arpeggio, and deleted if it is then no
// longer required. With keepPaired, records whose staff fields already fit their place are left as
// they are; without it, the arpeggios get fresh ids.
void LinkSystemArpeggios(ScoreModel* model, int row, bool keepPaired) {
    if (!model || row < 0 || row > 3) return;
    const int staves = model->GetRowStaffCount(row);
    if (staves <= 0) return;
    ScorePositionMark keep(model, row, true);
    for (int i = 0; i < staves; ++i) {
        if (!model->SelectRowStaff(row, i)) continue;
        CArpeggioCursor arp(model, row, 0);
        for (int off = arp.FindNext(kArpg); off >= 0; off = arp.FindNext(kArpg)) {
            store::ArpeggioRec a(arp.GetData());
            // This half was settled from the staff above. Without the mark it would look for a
            // partner further down and be cut off from its upper half.
            if (a.workingMarks() & kPassMark) {
                a.setWorkingMarks(std::uint8_t(a.workingMarks() & ~kPassMark));
                continue;
            }
            const std::uint16_t id = a.linkId();
            const int first = a.firstStaff(), last = a.lastStaff();
            if (keepPaired && first == i && last == i) continue;
            int partnerOffset = -1;
            // The search moves the row that `arp` reads through, so each path below selects staff
            // i again before `arp` is used.
            if (i + 1 < staves && model->SelectRowStaff(row, i + 1)) {
                CRecordCursor search(model, row, 0);
                partnerOffset = search.FindNextLinked(kArpg, store::LinkField::FullRecord, id);
                const store::ArpeggioRec partner(partnerOffset >= 0 ? model->GetRowStaffBlock(row).record(partnerOffset)
                                                                    : nullptr);
                if (partner && keepPaired && first == i && last == i + 1 && partner.firstStaff() == i &&
                    partner.lastStaff() == i + 1) {
                    // The lower half is passed over when its staff is walked.
                    partner.setWorkingMarks(std::uint8_t(partner.workingMarks() | kPassMark));
                    model->SelectRowStaff(row, i);
                    continue;
                }
                if (partnerOffset >= 0) {
                    const store::ArpeggioRec p(model->GetRowStaffBlock(row).record(partnerOffset));
                    const std::uint16_t fresh = store::NextLinkId();
                    // Both halves get the same fresh id and the staves i and i + 1. The lower one
                    // is written while its staff is still selected.
                    p.setLinkId(fresh);
                    p.setFirstStaff(std::uint8_t(i));
                    p.setLastStaff(std::uint8_t(i + 1));
                    p.setWorkingMarks(std::uint8_t(p.workingMarks() | kPassMark));
                    model->SelectRowStaff(row, i);
                    // The row is back on staff i, and the upper record is fetched again before it
                    // is written.
                    a = store::ArpeggioRec(arp.GetData());
                    a.setLinkId(fresh);
                    a.setFirstStaff(std::uint8_t(i));
                    a.setLastStaff(std::uint8_t(i + 1));
                    arp.Relayout(-1);
                    continue;
                }
            }
            model->SelectRowStaff(row, i);
            a = store::ArpeggioRec(arp.GetData());
            // No partner in the next staff: the record becomes a single-staff arpeggio before
            // IsRequired is asked, since that function would otherwise accept it as cross-staff.
            a.setLinkId(store::NextLinkId());
            a.setLastStaff(std::uint8_t(i));
            a.setFirstStaff(std::uint8_t(i));
            if (arp.IsRequired()) {
                arp.Relayout(-1);
            } else {
                const int at = arp.GetOffset();
                arp.DeleteArpeggio();
                // Puts the cursor back where the deleted record stood, so that the search for
                // further arpeggios goes on from there.
                arp.SetOffset(at);
            }
        }
    }
}

// Goes through the parts, pages and systems until a selection fails. LinkSystemArpeggios restores
// the row after each system, so the loops continue from the system they selected.
void LinkScoreArpeggios(ScoreModel* model, int row, bool keepPaired) {
    if (!model || row < 0 || row > 3) return;
    ScorePositionMark keep(model, row, true);
    for (int p = 0; model->SelectRowPart(row, p); ++p)
        for (int pg = 0; model->SelectRowPage(row, pg); ++pg)
            for (int s = 0; model->SelectRowSystem(row, s); ++s) LinkSystemArpeggios(model, row, keepPaired);
}

namespace {
// A null context stands for the current score. The answer is null when there is no context or no
// model for it.
ScoreModel* modelOf(store::ScoreContext* context) {
    if (!context) context = store::CurrentScoreContext(store::GetCurrentScoreHeader());
    return context ? layoutServices().FindScoreModel(context) : nullptr;
}
}  // namespace

// Works only when the row's current record is a cross-staff arpeggio, and answers 0 otherwise. The
// context is taken from the model, because the argument may be null.
int SplitCrossStaffArpeggioAtCursor(store::ScoreContext* context, int row) {
    ScoreModel* model = modelOf(context);
    if (!model || row < 0 || row > 3) return 0;
    const int offset = store::CurrentRecordOffset(*model->GetContext(), row);
    CArpeggioCursor arp(model, row, offset);
    if (!arp.GetDataIf(kArpg, CArpeggioCursor::kSize) || !arp.IsCrossStaff()) return 0;
    return arp.SplitCrossStaff() ? 1 : 0;
}

// Answers 1 only when the record at `column` is a column with an arpeggio that spans two staves.
// The row's position is kept.
int ColumnHasCrossStaffArpeggio(store::ScoreContext* context, int row, int column) {
    ScoreModel* model = modelOf(context);
    if (!model || row < 0 || row > 3) return 0;
    ScorePositionMark keep(model, row, true);
    CRecordCursor col(model, row, column);
    CArpeggioCursor arp;
    return col.FindColumnArpeggio(&arp) && arp.IsCrossStaff() ? 1 : 0;
}

}  // namespace model
