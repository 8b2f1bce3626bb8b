// Chord arrangement: each stem after the first is laid out at the largest x that any earlier,
// vertically overlapping stem asks for: the same x where the heads cannot collide, the earlier
// stem's right edge (plus or minus a line thickness for the head side) where they would.
#include "model/layout/chord_arrangement.h"

#include <algorithm>

#include "model/layout/layout_common.h"
#include "model/layout/layout_glyphs.h"
#include "model/score_model.h"
#include "model/sign_cursors.h"
#include "platform/app_settings.h"

namespace model {

using namespace layout;

namespace {
constexpr std::uint16_t kOverlapNotesOption = 0x08;  // option word at byte 44 of the document settings
}  // namespace

// Sorts the stem's heads by side while tracking step ranges. A side without heads keeps its empty
// sentinels, and the ranges are long long so that differences such as min1 - max0 cannot overflow
// on them. Steps are stored in walk order, which Interlock needs to run from the highest head
// down.
void ChordElement::Init(const CStemCursor& stemCursor, int headWidth) {
    cursor = stemCursor;
    stem = stemCursor.GetOffset();
    width = headWidth;
    normalCount = otherCount = 0;
    min = min0 = min1 = kEmptyMin;
    max = max0 = max1 = kEmptyMax;
    CStemCursor walk(stemCursor);
    for (const std::uint8_t* n = walk.NoteRecord(0); n; n = walk.NextNote()) {
        const store::NoteRec note = store::viewOf<store::NoteRec>(n);
        const int step = note.step();
        const bool otherSide =
            (note.placement() & (store::NoteRec::kHeadLeft | store::NoteRec::kHeadRight)) == store::NoteRec::kHeadRight;
        if (otherSide && otherCount < int(other.size())) {
            other[otherCount++] = step;
            min1 = std::min<long long>(min1, step);
            max1 = std::max<long long>(max1, step);
        } else if (!otherSide && normalCount < int(normal.size())) {
            normal[normalCount++] = step;
            min0 = std::min<long long>(min0, step);
            max0 = std::max<long long>(max0, step);
        }
        // The overall range takes in every head, also one that no longer fitted its side's array.
        min = std::min<long long>(min, step);
        max = std::max<long long>(max, step);
    }
}

ChordArrangement::ChordArrangement(CColumnCursor& column, int mode) : m_column(&column), m_mode(mode) {
    m_metrics = ComputeStaffMetrics(*column.GetModel(), column.GetRow(), nullptr);
    const std::uint8_t* c = column.ColumnRecord();
    m_grace = c && store::loadTag(c) == kGrcn;
    overlapNotes = platform::programSettings().enfDocument.u16(44) & kOverlapNotesOption;
}

// Looked up by offset on each call, so the pair tests in Run read an earlier stem's box as it
// stands after that stem was laid out.
store::StemRec ChordArrangement::stemRecord(int i) const {
    return store::StemRec(m_column->GetStaffBlock().record(m_elements[i].stem));
}

// The order of the calls decides which stem counts as earlier. Stems beyond kMaxElements are left
// out and keep the place they already had.
void ChordArrangement::AddElement(const CStemCursor& stem) {
    if (m_count >= kMaxElements) return;
    const store::StemRec s = store::viewOf<store::StemRec>(stem.StemRecord());
    if (!s) return;
    int width;
    if (s.noteCount() > 0) {
        width = GlyphPainter(m_metrics).GetGlyphWidth(HeadGlyph(s.durationByte(), m_grace), 0);
    } else {
        const store::ShortRect b = s.box();
        width = b.right - b.left;
    }
    m_elements[m_count++].Init(stem, width);
}

// Edges that merely touch do not overlap: with b at 10..20, a at 20..30 gives false, while a at
// 15..30 or an identical box gives true.
bool ChordArrangement::Overlap(int i, int j) const {
    const store::ShortRect a = stemRecord(i).box(), b = stemRecord(j).box();
    return (b.top < a.top && a.top < b.bottom) || (b.top < a.bottom && a.bottom < b.bottom) ||
           (a.top <= b.top && a.bottom >= b.bottom);
}

// Duration bytes 1 and 2 match nothing, not even themselves.
int ChordArrangement::SameDurationClass(int i, int j) const {
    const int ca = stemRecord(i).durationByte(), cb = stemRecord(j).durationByte();
    return (ca > 3 && cb > 3) || (ca == 3 && cb == 3) ? 1 : 0;
}

// True when the low end of A's normal heads and the high end of B's other heads are the same
// steps. With A.normal 9, 7, 5 and B.other 7, 5, 2, k stops at 1 and mm at 1, and both runs are 7,
// 5. A normal head at 8 would stop k early and fail, being one step from B's 7.
bool ChordArrangement::Interlock(int i, int j) const {
    const ChordElement& A = m_elements[i];
    const ChordElement& B = m_elements[j];
    // Also answers for an empty side, since the sentinels make this comparison true.
    if (B.max1 < A.min0) return false;
    int k = 0;
    while (k < A.normalCount && A.normal[k] > B.max1 + 1) ++k;
    if (k >= A.normalCount || A.normal[k] != B.max1) return false;
    int mm = B.otherCount - 1;
    while (mm >= 0 && B.other[mm] < A.min0 - 1) --mm;
    if (mm < 0 || B.other[mm] != A.min0) return false;
    if (A.normalCount - k != mm + 1) return false;
    for (int q = 1; k + q < A.normalCount; ++q)
        if (q >= B.otherCount || A.normal[k + q] != B.other[q]) return false;
    return true;
}

// Correction to b's right edge when a stands beside it: t for other-side heads against normal
// ones, -t when b has other-side heads and a has normal ones, otherwise 0.
int ChordArrangement::HeadSideShift(int i, int j) const {
    const ChordElement& A = m_elements[i];
    const ChordElement& B = m_elements[j];
    const store::StemRec a = stemRecord(i);
    const store::StemRec b = stemRecord(j);
    if (a.noteCount() == 0 || b.noteCount() == 0 || a.durationByte() < 3 || b.durationByte() < 3) return 0;
    const int t = std::max(1, m_metrics.lineThickness);
    if (B.normalOnly()) return A.otherOnly() ? t : 0;
    return A.otherOnly() ? 0 : -t;
}

// The condition matches the one in Run that moves a two-sided stem by its own width, so x stays in
// step with where j was put.
int ChordArrangement::AddWidthIfFlagged(int j, int x) const {
    const ChordElement& E = m_elements[j];
    const store::StemRec s = stemRecord(j);
    return E.bothSides() && (s.isDown() || s.durationByte() < 3) ? x + E.width : x;
}

// The first matching rule wins, so the order of the tests matters. The answer is b's left edge, at
// times nudged by a line thickness or a head width, when the heads clear each other, and otherwise
// b's right edge with the head-side shift.
int ChordArrangement::OffsetAgainst(int i, int j) const {
    const ChordElement& A = m_elements[i];
    const ChordElement& B = m_elements[j];
    const store::StemRec a = stemRecord(i);
    const store::StemRec b = stemRecord(j);
    const store::ShortRect bb = b.box();
    const int t = std::max(1, m_metrics.lineThickness);
    const int place = bb.left;
    const int beside = bb.right + HeadSideShift(i, j);
    const int ca = a.durationByte(), cb = b.durationByte();

    if (a.noteCount() == 0 || b.noteCount() == 0) return beside;
    if (overlapNotes && SameDurationClass(i, j)) {
        if (a.isDown() && b.isUp()) {
            // The arguments are swapped because Interlock takes normal heads from its first
            // element, here the up stem b.
            if (A.otherOnly() && Interlock(j, i)) return place + t;
        } else if (a.isUp() && b.isDown() && Interlock(i, j)) {
            return AddWidthIfFlagged(j, place - t);
        }
    }
    if (b.isDown() && a.isUp()) {
        // A free step must lie between the heads: with B.max 5, an A.min of 7 shares the x but 6
        // does not.
        if (A.max > B.max && A.min > B.max + 1) return place;
        // Each side is compared only with the same side, so heads on opposite sides may be closer
        // than that.
        if (B.bothSides() && A.bothSides() && B.max0 < A.min0 - 1 && B.max1 < A.min1 - 1) return place;
        if (B.bothSides() && A.normalOnly() && B.max0 < A.min0 - 1) return place;
    }
    if (b.isUp() && a.isDown()) {
        if (A.min < B.min && A.max < B.min - 1) return place;
        if (B.bothSides() && A.bothSides() && A.max0 < B.min0 - 1 && A.max1 < B.min1 - 1) return place;
        if (B.bothSides() && A.otherOnly() && A.max1 < B.min1 - 1) return place + B.width;
    }
    if (cb <= 4) {
        if (b.isUp() && a.isUp() && B.normalOnly() && A.max0 < B.min0 - 1) return place + 2 * t;
        if (b.isDown() && a.isDown() && A.otherOnly() && A.max1 < B.min1 - 1)
            return AddWidthIfFlagged(j, place + 2 * t);
    }
    if (ca > 2 && cb > 2) {
        if (ca <= 4 && a.isDown() && b.isUp()) {
            // Here the stems point towards each other, so the heads need a wide gap: from B.max0
            // 2, A.min1 must reach 10, or 11 when b has heads on both sides.
            if (A.otherOnly() && ((B.normalOnly() && A.min1 - B.max0 >= 8) || (B.bothSides() && A.min1 - B.max0 >= 9)))
                return place;
            if (A.bothSides() && cb <= 4 && B.bothSides() && A.min0 - B.max1 >= 8) return place + B.width;
        }
        if (cb <= 4 && a.isUp() && b.isDown()) {
            const bool apart = (A.normalOnly() && B.min1 - A.max0 >= 8) || (A.bothSides() && B.min1 - A.max0 >= 9);
            if (B.otherOnly() && apart) return place;
            if (B.bothSides() && apart) return place + B.width;
        }
    }
    // Across voices an x is shared only if one stem's heads lie clear of the other's and that
    // other stem does not point towards them.
    if (a.colourVoice() != b.colourVoice()) {
        if (ca == 1 || ca == 2) {
            if ((A.max + 1 < B.min && !b.isDown()) || (A.min - 1 > B.max && !b.isUp())) return place;
        }
        if (cb == 1 || cb == 2) {
            if ((B.max + 1 < A.min && !a.isDown()) || (B.min - 1 > A.max && !a.isUp())) return place;
        }
    }
    return beside;
}

// Elements are laid out in order because each one measures itself against the boxes of those
// before it. A stem overlapping none goes to the first stem's left edge.
void ChordArrangement::Run() {
    if (m_count == 0) return;
    const int x0 = stemRecord(0).box().left;
    for (int i = 0; i < m_count; ++i) {
        int x = x0;
        bool any = false;
        for (int j = 0; j < i; ++j) {
            if (!Overlap(i, j)) continue;
            const int v = OffsetAgainst(i, j);
            // The first answer replaces x0 even when smaller: with x0 100, a single answer of 98
            // gives 98, and 98 with 130 gives 130.
            x = any ? std::max(x, v) : v;
            any = true;
        }
        const store::StemRec s = stemRecord(i);
        if (m_elements[i].bothSides() && (s.isDown() || s.durationByte() < 3)) x += m_elements[i].width;
        m_elements[i].cursor.Layout(x, m_mode, m_column->GetOffset(), flagStep);
    }
}

// The stems need valid boxes beforehand, as overlap and starting x are read from them;
// RelayoutNoteColumn lays each stem out singly first. False means there was no column or the
// cursor is detached, and nothing was moved.
bool CColumnCursor::ArrangeChord(int mode, int flagStep) {
    const std::uint8_t* c = ColumnRecord();
    if (!c || IsDetached()) return false;
    ChordArrangement arrangement(*this, mode);
    for (int s = StemOffset(0); s >= 0; s = NextStem()) arrangement.AddElement(CStemCursor(m_pModel, m_nRow, s));
    arrangement.flagStep = flagStep;
    arrangement.Run();
    return true;
}

// An arpeggio's left edge is taken as it is, without comparing it with the column's box; with
// neither arpeggio nor column the answer is 0.
int CColumnCursor::GetLeftEdgeWithArpeggio() {
    CArpeggioCursor arpeggio;
    if (FindColumnArpeggio(&arpeggio)) {
        if (const store::ArpeggioRec a{arpeggio.GetData()}) return a.box().left;
    }
    const std::uint8_t* c = ColumnRecord();
    return c ? store::viewOf<store::ColumnRec>(c).box().left : 0;
}

}  // namespace model
