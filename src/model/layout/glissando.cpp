// Glissando partner search across one bar line and across staff ends, and the operations on the
// marks of the two stems.
#include "model/layout/glissando.h"

#include <algorithm>

#include "model/column_cursor.h"
#include "model/layout/entry_points.h"
#include "model/layout/layout_common.h"
#include "model/layout/layout_hooks.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"

namespace model {

using namespace layout;

namespace {

using store::kWalkRow;
constexpr std::uint8_t kStarts = store::StemRec::kGlissandoStarts;
constexpr std::uint8_t kEnds = store::StemRec::kGlissandoEnds;
// Counterpart of store::kSelectNext, passed to both the system and the page selection.
constexpr int kSelectPrevious = -1;

int voiceOf(const std::uint8_t* s) { return store::viewOf<store::StemRec>(s).colourVoice(); }
std::uint8_t glissandoOf(const std::uint8_t* s) { return store::viewOf<store::StemRec>(s).glissando(); }
// The mark is one value, not a set of flags, so a stem either starts or ends a glissando. That is
// why AddGlissando removes an older one first.
void clearGlissando(std::uint8_t* s) { store::StemRec(s).setGlissando(0); }

// The stem must carry one note, and the last column record before it must be a kVrte column. The
// walk starts at the head of the staff and remembers the latest column passed.
bool singleNote(store::StaffBlockRef b, int stem) {
    if (store::StemRec(b.record(stem)).noteCount() != 1) return false;
    int column = -1;
    for (int off = 0; off >= 0 && off < stem; off = store::streams::nextRecord(b, off))
        if (isColumn(tagAt(b, off))) column = off;
    return column >= 0 && tagAt(b, column) == kVrte;
}

// Selects the same part staff in the neighbouring system on row 3 (step +1 or -1): the result
// code, or 0.
int toNeighbourSystem(ScoreModel& m, int step) {
    // Read before the selection moves, because it identifies the same staff in a system where its
    // index may differ.
    const int reference = m.GetStaffPartRef(kWalkRow, m.GetRowStaffIndex(kWalkRow));
    if (reference < 0) return 0;
    int code = kGlissandoNextSystem;
    if (!m.SelectRowSystem(kWalkRow, step > 0 ? store::kSelectNext : kSelectPrevious)) {
        code = kGlissandoNextPage;
        if (!m.SelectRowPage(kWalkRow, step > 0 ? store::kSelectNext : kSelectPrevious)) return 0;
        // Entering a page forward lands on its first system, backward on its last. A page without
        // systems gives -1 and ends the search.
        const int system = step > 0 ? 0 : m.GetRowSystemCount(kWalkRow) - 1;
        if (system < 0 || !m.SelectRowSystem(kWalkRow, system)) return 0;
    }
    // On failure row 3 stays wherever the selections left it; putting it back is up to the
    // caller's guard.
    return m.SelectStaffByPartRef(kWalkRow, reference) >= 0 ? code : 0;
}

}  // namespace

// Frees row 3 for a walking cursor and leaves it on the cursor's own staff, so the walk can start
// at the same stem offset. A cursor already on row 3 is moved to the edit row; for any other, its
// position is copied to row 3. Callers must test `ok` before walking.
CursorRow3Guard::CursorRow3Guard(CStemCursor& cursor) : m_cursor(cursor) {
    ScoreModel* m = cursor.GetModel();
    if (!m) return;
    if (cursor.GetRow() == kWalkRow) {
        m_wasOnRow3 = true;
        // The edit row's guard is set up before the move, which changes that row.
        m_own.emplace(m, store::kEditRow, true);
        ok = cursor.MoveToRow(store::kEditRow, nullptr);
        if (!ok) m_own.reset();
        return;
    }
    // Row 3 gets its guard before the copy below overwrites its position.
    m_walk.emplace(m, kWalkRow, true);
    m_own.emplace(m, cursor.GetRow(), true);
    ok = m->CopyCursorPosition(kWalkRow, cursor.GetRow(), store::kLevelStaff) != 0;
    if (!ok) {
        m_own.reset();
        m_walk.reset();
    }
}

CursorRow3Guard::~CursorRow3Guard() {
    if (m_wasOnRow3 && ok) {
        // Row 3 still stands on the cursor's staff; the cursor goes back to it.
        m_cursor.MoveToRow(kWalkRow, nullptr);
    }
    // Released in the reverse order of the constructor, and only after the cursor has left the
    // edit row.
    m_own.reset();
    m_walk.reset();
}

// The first later stem of the same voice decides: it is accepted if it is a single note with at
// most one bar line between. If the staff ends first, the search goes on in the next system. The
// cursor must stand on row 3, because toNeighbourSystem moves that row while the block is then
// read from m_nRow.
int CStemCursor::FindNextGlissandoStem() {
    const std::uint8_t* s = StemRecord();
    if (!s || !m_pModel) return 0;
    const int v = voiceOf(s);
    store::StaffBlockRef b = GetStaffBlock();
    int bars = 0;
    bool last = false, ended = true;
    for (int off = store::streams::nextRecord(b, m_nOffset); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (t == kStem && voiceOf(b.record(off)) == v) {
            if (singleNote(b, off) && bars <= 1) {
                m_nOffset = off;
                return kGlissandoSameStaff;
            }
            return 0;
        }
        if (t == kSend) {
            // The staff may be left only with no bar line passed, or with one standing directly
            // before the end record. Stem, bar line, end goes on; stem, bar line, another record,
            // end gives 0.
            if (bars != (last ? 1 : 0)) return 0;
            ended = false;
            break;
        }
        last = t == kBarl;
        if (last) ++bars;
    }
    if (ended && bars > 0) return 0;
    const int code = toNeighbourSystem(*m_pModel, +1);
    if (!code) return 0;
    // Fetched again, since the row now stands on a staff of another system.
    b = m_pModel->GetRowStaffBlock(m_nRow);
    for (int off = store::streams::nextRecord(b, 0), previous = 0; off >= 0;
         previous = off, off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        // A bar line right after the staff's first record is tolerated. Any later one closes the
        // first measure, and a partner beyond it does not count.
        if (t == kBarl && previous != 0) return 0;
        if (t == kStem && voiceOf(b.record(off)) == v) {
            if (!singleNote(b, off)) return 0;
            m_nOffset = off;
            return code;
        }
    }
    return 0;
}

// Mirror of the forward search, also for a cursor on row 3. It walks from the start of the staff,
// keeping the latest stem of the voice and the bar lines passed since. The offset moves to the
// stem found even when that stem is no single note and the result is 0.
int CStemCursor::FindPreviousGlissandoStem() {
    const std::uint8_t* s = StemRecord();
    if (!s || !m_pModel) return 0;
    const int v = voiceOf(s);
    store::StaffBlockRef b = GetStaffBlock();
    int found = -1, bars = 0;
    for (int off = store::streams::nextRecord(b, 0), previous = 0; off >= 0 && off < m_nOffset;
         previous = off, off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (t == kStem && voiceOf(b.record(off)) == v) {
            found = off;
            // Only bar lines after the latest candidate matter. In stem, bar line, stem, bar line,
            // own stem, the second stem is found with a count of 1.
            bars = 0;
        } else if (t == kBarl && previous != 0) {
            ++bars;
        }
    }
    if (bars >= 2) return 0;
    if (found >= 0) {
        m_nOffset = found;
        return singleNote(b, found) ? kGlissandoSameStaff : 0;
    }
    // The own stem is not in the first measure of the staff, so a partner in the previous system
    // would be more than one bar line away.
    if (bars > 0) return 0;
    const int code = toNeighbourSystem(*m_pModel, -1);
    if (!code) return 0;
    b = m_pModel->GetRowStaffBlock(m_nRow);
    found = -1;
    bars = 0;
    for (int off = 0, previous = -1; off >= 0; previous = off, off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (t == kStem && voiceOf(b.record(off)) == v) {
            found = off;
            bars = 0;
        } else if (t == kBarl) {
            // A bar line directly before the end record merely closes the system and is not
            // counted; one with further records behind it rules out the stem found before it.
            const int next = store::streams::nextRecord(b, off);
            if (!(next >= 0 && tagAt(b, next) == kSend)) ++bars;
        }
        (void)previous;
    }
    if (found < 0 || bars > 0) return 0;
    m_nOffset = found;
    return singleNote(b, found) ? code : 0;
}

// Clears the mark here and the matching one at the partner. Without a partner the own mark still
// goes, so a result of 0 does not mean that nothing changed.
int CStemCursor::RemoveGlissando(bool refresh) {
    std::uint8_t* s = StemRecord();
    if (!s || !m_pModel) return 0;
    const int kind = glissandoOf(s) == kStarts ? 1 : glissandoOf(s) == kEnds ? 2 : 0;
    if (!kind) return 0;
    const int stem = m_nOffset;
    int result;
    {
        CursorRow3Guard guard(*this);
        if (!guard.ok) return 0;
        CStemCursor walk(m_pModel, kWalkRow, stem);
        result = kind == 1 ? walk.FindNextGlissandoStem() : walk.FindPreviousGlissandoStem();
        if (result) {
            std::uint8_t* p = walk.StemRecord();
            // A partner is cleared only if it carries the opposite mark; otherwise its mark
            // belongs to another glissando.
            if (p && glissandoOf(p) == (kind == 1 ? kEnds : kStarts)) clearGlissando(p);
        }
    }
    // The record is looked up again once the guard is gone and the cursor is back on its own row.
    if ((s = StemRecord())) clearGlissando(s);
    // AddGlissando passes false, as it has the measure's MIDI made itself after setting the new
    // marks.
    if (refresh)
        if (store::ScoreContext* ctx = GetContext()) layoutServices().CreateMidiOfMeasure(*ctx, m_nRow, -stem);
    return result;
}

int CStemCursor::AddGlissando() {
    if (!m_pModel || !IsSingleNoteColumn()) return 0;
    const int stem = m_nOffset;
    CursorRow3Guard guard(*this);
    if (!guard.ok) return 0;
    CStemCursor partner(m_pModel, kWalkRow, stem);
    // The partner is looked up before any mark is touched, so a stem without one leaves the score
    // unchanged.
    int result = partner.FindNextGlissandoStem();
    if (!result) return 0;
    // A glissando ending here and one starting at the partner give way to the new one.
    if (glissandoOf(StemRecord()) == kEnds && !RemoveGlissando(false)) result = 0;
    // The partner stands on row 3, so this call takes the guard's first branch and works from the
    // edit row meanwhile.
    if (glissandoOf(partner.StemRecord()) == kStarts && !partner.RemoveGlissando(false)) result = 0;
    if (result) {
        store::StemRec(StemRecord()).setGlissando(kStarts);
        store::StemRec(partner.StemRecord()).setGlissando(kEnds);
        if (store::ScoreContext* ctx = GetContext()) layoutServices().CreateMidiOfMeasure(*ctx, m_nRow, -stem);
    }
    return result;
}

// Drops a mark whose other end is missing or does not match. For a start, a partner found without
// an end mark is cleared as well; for an end, only the own mark goes. No MIDI is made here.
void CStemCursor::ValidateGlissando() {
    std::uint8_t* s = StemRecord();
    if (!s || !m_pModel) return;
    const std::uint8_t mark = glissandoOf(s);
    if (mark != kStarts && mark != kEnds) return;
    const int stem = m_nOffset;
    // Decided while the guard holds the rows, carried out after it has released them.
    bool clearOwn = false;
    {
        CursorRow3Guard guard(*this);
        if (!guard.ok) return;
        CStemCursor walk(m_pModel, kWalkRow, stem);
        const int found = mark == kStarts ? walk.FindNextGlissandoStem() : walk.FindPreviousGlissandoStem();
        std::uint8_t* p = found ? walk.StemRecord() : nullptr;
        if (mark == kStarts) {
            if (p && glissandoOf(p) != kEnds) {
                clearGlissando(p);
                clearOwn = true;
            } else if (!p) {
                clearOwn = true;
            }
        } else if (!p || glissandoOf(p) != kStarts) {
            clearOwn = true;
        }
    }
    if (clearOwn && (s = StemRecord())) clearGlissando(s);
}

void CStemCursor::GetGlissandoAnchor(platform::Point& point) {
    const std::uint8_t* s = StemRecord();
    if (!s) {
        point = {-1, -1};
        return;
    }
    const store::StemRec stem = store::viewOf<store::StemRec>(s);
    const store::ShortRect b = stem.box();
    // The line meets the notehead end of the stem: the top of the box for a down stem, the bottom
    // for an up stem. Without a direction it takes the middle, so 40 and 110 give 75.
    point.y = stem.isDown() ? b.top : stem.isUp() ? b.bottom : (b.top + b.bottom) / 2;
    point.x = stem.glissando() == kStarts ? b.right : stem.glissando() == kEnds ? b.left : -1;
}

void CStemCursor::GetGlissandoAnchorZoomed(platform::Point& point, const StaffMetrics& m) {
    GetGlissandoAnchor(point);
    if (m.IsZoomed()) point = m.ScaleXY(point.x, point.y);
    // The staff's left and top are already zoomed, so they are added after scaling.
    point.x += m.zoomedLeft;
    point.y += m.zoomedTop;
}

int CStemCursor::FindGlissandoPartner() {
    const std::uint8_t* s = StemRecord();
    if (!s || !m_pModel) return 0;
    const std::uint8_t mark = glissandoOf(s);
    if (mark != kStarts && mark != kEnds) return 0;
    CursorRow3Guard guard(*this);
    if (!guard.ok) return 0;
    CStemCursor walk(m_pModel, kWalkRow, m_nOffset);
    // Only the code comes back; the partner's offset is dropped with the walking cursor.
    return mark == kStarts ? walk.FindNextGlissandoStem() : walk.FindPreviousGlissandoStem();
}

namespace {
// The x of the staff's right (or left) end in page dots.
int staffEndX(ScoreModel& m, int row, bool right) {
    // Result for the right end: page width 2100, right margin 100 and indent 50 give 1950. A
    // missing layout or missing staff margins count as 0, while a missing page format makes the
    // whole result 0.
    const store::PageFormatRef f = m.GetRowPageFormat(row);
    const StaffLayoutTable layout = m.GetRowStaffLayout(row);
    const store::StaffMarginsRef margins = m.GetStaffMargins(row);
    if (!f) return 0;
    if (right)
        return f.pageWidth() - f.rightMargin() - (layout ? layout.rightIndent() : 0) - (margins ? margins.right() : 0);
    return f.leftMargin() + (layout ? layout.leftIndent() : 0) + (margins ? margins.left() : 0);
}
}  // namespace

void CStemCursor::DrawGlissando(Painter& painter, const StaffMetrics& metrics, int dx, int dy) {
    const std::uint8_t* s = StemRecord();
    if (!s || !m_pModel) return;
    const std::uint8_t mark = glissandoOf(s);
    if (mark != kStarts && mark != kEnds) return;
    platform::Point own;
    // Taken before the guard, while the cursor is still on its own row.
    GetGlissandoAnchorZoomed(own, metrics);
    own.x += dx;
    own.y += dy;
    platform::Point other;
    int code;
    int edge;
    {
        CursorRow3Guard guard(*this);
        if (!guard.ok) return;
        CStemCursor walk(m_pModel, kWalkRow, m_nOffset);
        code = mark == kStarts ? walk.FindNextGlissandoStem() : walk.FindPreviousGlissandoStem();
        if (!code) return;
        walk.GetGlissandoAnchorZoomed(other, metrics);
        // The walk may have moved row 3 to another system, so the edge is read from the cursor's
        // row, which still holds its own staff.
        edge = staffEndX(*m_pModel, GetRow(), mark == kStarts);
    }
    if (code != kGlissandoSameStaff) {
        // Across systems each stem draws its own half, a level line at its own height to the staff
        // end: the right end for a start, the left for an end.
        other = {metrics.zoom ? metrics.zoom->Scale(edge) : edge, own.y};
    }
    const Pen pen{painter.textColour(), metrics.zoomedLineThickness, false};
    const Pen previous = painter.selectPen(pen);
    // Both cases draw from the starting side to the ending side, so the two stems of one staff
    // trace the line in the same direction.
    if (mark == kStarts) {
        painter.moveTo(own.x, own.y);
        painter.lineTo(other.x, other.y);
    } else {
        painter.moveTo(other.x, other.y);
        painter.lineTo(own.x, own.y);
    }
    painter.selectPen(previous);
}

void CStemCursor::GetGlissandoRect(platform::Rect& rect) {
    // Stays at -1 on every early return, which tells callers that there is no rectangle.
    rect = {-1, -1, -1, -1};
    const std::uint8_t* s = StemRecord();
    if (!s || !m_pModel) return;
    const std::uint8_t mark = glissandoOf(s);
    if (mark != kStarts && mark != kEnds) return;
    platform::Point own, other;
    GetGlissandoAnchor(own);
    int code, edge;
    {
        CursorRow3Guard guard(*this);
        if (!guard.ok) return;
        CStemCursor walk(m_pModel, kWalkRow, m_nOffset);
        code = mark == kStarts ? walk.FindNextGlissandoStem() : walk.FindPreviousGlissandoStem();
        const std::uint8_t* p = code ? walk.StemRecord() : nullptr;
        // Stricter than DrawGlissando, which draws to whatever partner is found: here the partner
        // must carry the opposite mark.
        if (!p || glissandoOf(p) != (mark == kStarts ? kEnds : kStarts)) return;
        walk.GetGlissandoAnchor(other);
        platform::Point origin;
        m_pModel->GetStaffOrigin(origin, GetRow());
        // The anchors are relative to the staff and the staff end to the page, so the origin is
        // subtracted: 1950 with an origin of 130 gives 1820.
        edge = staffEndX(*m_pModel, GetRow(), mark == kStarts) - origin.x;
    }
    // The half of a glissando across systems is level, so its rectangle has no height.
    if (code != kGlissandoSameStaff) other = {edge, own.y};
    rect = {std::min(own.x, other.x), std::min(own.y, other.y), std::max(own.x, other.x), std::max(own.y, other.y)};
}

const char* GetColumnTextForStore(store::ScoreContext* context, int row, int column) {
    // A null context is refused here, although FindScoreModel would take the current score for it.
    if (!context || row < 0 || row > 3) return nullptr;
    ScoreModel* m = FindScoreModel(context);
    if (!m) return nullptr;
    CColumnCursor c(m, row, column);
    const std::uint8_t* r = c.GetData();
    if (!r || store::loadTag(r) != kVrte) return nullptr;
    return c.GetColumnText();
}

int HitTestNoteAtPoint(int row, std::uint32_t point) {
    ScoreModel* m = FindScoreModel(nullptr);
    if (!m) return 0xFFFF;
    CStemCursor stem(m, row, -1);
    // The point packs x in the low and y in the high 16 bits, both signed: 0xFFF60064 is x 100, y
    // -10.
    const int note = stem.HitTestNote(std::int16_t(point & 0xFFFF), std::int16_t(point >> 16));
    // 0xFFFF stands for no note, and a note's offset is cut to 16 bits.
    return note < 0 ? 0xFFFF : note & 0xFFFF;
}

}  // namespace model
