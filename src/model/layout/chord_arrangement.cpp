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
bool d4(const std::uint8_t* s) { return (s[18] & 0x04) != 0; }
bool d8(const std::uint8_t* s) { return (s[18] & 0x08) != 0; }
}  // namespace

void ChordElement::Init(const CStemCursor& stemCursor, int headWidth) {
    cursor = stemCursor;
    stem = stemCursor.GetOffset();
    width = headWidth;
    normalCount = otherCount = 0;
    min = min0 = min1 = kEmptyMin;
    max = max0 = max1 = kEmptyMax;
    CStemCursor walk(stemCursor);
    for (const std::uint8_t* n = walk.NoteRecord(0); n; n = walk.NextNote()) {
        const int step = n[9];
        const bool otherSide = std::int8_t(n[10]) < -64;
        if (otherSide && otherCount < int(other.size())) {
            other[otherCount++] = step;
            min1 = std::min<long long>(min1, step);
            max1 = std::max<long long>(max1, step);
        } else if (!otherSide && normalCount < int(normal.size())) {
            normal[normalCount++] = step;
            min0 = std::min<long long>(min0, step);
            max0 = std::max<long long>(max0, step);
        }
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

const std::uint8_t* ChordArrangement::stemRecord(int i) const {
    return m_column->GetStaffBlock().record(m_elements[i].stem);
}

void ChordArrangement::AddElement(const CStemCursor& stem) {
    if (m_count >= kMaxElements) return;
    const std::uint8_t* s = stem.StemRecord();
    if (!s) return;
    int width;
    if (stemNoteCount(s) > 0) {
        width = GlyphPainter(m_metrics).GetGlyphWidth(HeadGlyph(s[16], m_grace), 0);
    } else {
        const store::ShortRect b = boxOf(s);
        width = b.right - b.left;
    }
    m_elements[m_count++].Init(stem, width);
}

bool ChordArrangement::Overlap(int i, int j) const {
    const store::ShortRect a = boxOf(stemRecord(i)), b = boxOf(stemRecord(j));
    return (b.top < a.top && a.top < b.bottom) || (b.top < a.bottom && a.bottom < b.bottom) ||
           (a.top <= b.top && a.bottom >= b.bottom);
}

int ChordArrangement::SameDurationClass(int i, int j) const {
    const int ca = stemRecord(i)[16], cb = stemRecord(j)[16];
    return (ca > 3 && cb > 3) || (ca == 3 && cb == 3) ? 1 : 0;
}

bool ChordArrangement::Interlock(int i, int j) const {
    const ChordElement& A = m_elements[i];
    const ChordElement& B = m_elements[j];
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

int ChordArrangement::HeadSideShift(int i, int j) const {
    const ChordElement& A = m_elements[i];
    const ChordElement& B = m_elements[j];
    const std::uint8_t* a = stemRecord(i);
    const std::uint8_t* b = stemRecord(j);
    if (stemNoteCount(a) == 0 || stemNoteCount(b) == 0 || a[16] < 3 || b[16] < 3) return 0;
    const int t = std::max(1, m_metrics.lineThickness);
    if (B.normalOnly()) return A.otherOnly() ? t : 0;
    return A.otherOnly() ? 0 : -t;
}

int ChordArrangement::AddWidthIfFlagged(int j, int x) const {
    const ChordElement& E = m_elements[j];
    const std::uint8_t* s = stemRecord(j);
    return E.bothSides() && (d4(s) || s[16] < 3) ? x + E.width : x;
}

int ChordArrangement::OffsetAgainst(int i, int j) const {
    const ChordElement& A = m_elements[i];
    const ChordElement& B = m_elements[j];
    const std::uint8_t* a = stemRecord(i);
    const std::uint8_t* b = stemRecord(j);
    const store::ShortRect bb = boxOf(b);
    const int t = std::max(1, m_metrics.lineThickness);
    const int place = bb.left;
    const int beside = bb.right + HeadSideShift(i, j);
    const int ca = a[16], cb = b[16];

    if (stemNoteCount(a) == 0 || stemNoteCount(b) == 0) return beside;
    if (overlapNotes && SameDurationClass(i, j)) {
        if (d4(a) && d8(b)) {
            if (A.otherOnly() && Interlock(j, i)) return place + t;
        } else if (d8(a) && d4(b) && Interlock(i, j)) {
            return AddWidthIfFlagged(j, place - t);
        }
    }
    if (d4(b) && d8(a)) {
        if (A.max > B.max && A.min > B.max + 1) return place;
        if (B.bothSides() && A.bothSides() && B.max0 < A.min0 - 1 && B.max1 < A.min1 - 1) return place;
        if (B.bothSides() && A.normalOnly() && B.max0 < A.min0 - 1) return place;
    }
    if (d8(b) && d4(a)) {
        if (A.min < B.min && A.max < B.min - 1) return place;
        if (B.bothSides() && A.bothSides() && A.max0 < B.min0 - 1 && A.max1 < B.min1 - 1) return place;
        if (B.bothSides() && A.otherOnly() && A.max1 < B.min1 - 1) return place + B.width;
    }
    if (cb <= 4) {
        if (d8(b) && d8(a) && B.normalOnly() && A.max0 < B.min0 - 1) return place + 2 * t;
        if (d4(b) && d4(a) && A.otherOnly() && A.max1 < B.min1 - 1) return AddWidthIfFlagged(j, place + 2 * t);
    }
    if (ca > 2 && cb > 2) {
        if (ca <= 4 && d4(a) && d8(b)) {
            if (A.otherOnly() && ((B.normalOnly() && A.min1 - B.max0 >= 8) || (B.bothSides() && A.min1 - B.max0 >= 9)))
                return place;
            if (A.bothSides() && cb <= 4 && B.bothSides() && A.min0 - B.max1 >= 8) return place + B.width;
        }
        if (cb <= 4 && d8(a) && d4(b)) {
            const bool apart = (A.normalOnly() && B.min1 - A.max0 >= 8) || (A.bothSides() && B.min1 - A.max0 >= 9);
            if (B.otherOnly() && apart) return place;
            if (B.bothSides() && apart) return place + B.width;
        }
    }
    if ((a[19] & 0x3F) != (b[19] & 0x3F)) {
        if (ca == 1 || ca == 2) {
            if ((A.max + 1 < B.min && !d4(b)) || (A.min - 1 > B.max && !d8(b))) return place;
        }
        if (cb == 1 || cb == 2) {
            if ((B.max + 1 < A.min && !d4(a)) || (B.min - 1 > A.max && !d8(a))) return place;
        }
    }
    return beside;
}

void ChordArrangement::Run() {
    if (m_count == 0) return;
    const int x0 = boxOf(stemRecord(0)).left;
    for (int i = 0; i < m_count; ++i) {
        int x = x0;
        bool any = false;
        for (int j = 0; j < i; ++j) {
            if (!Overlap(i, j)) continue;
            const int v = OffsetAgainst(i, j);
            x = any ? std::max(x, v) : v;
            any = true;
        }
        const std::uint8_t* s = stemRecord(i);
        if (m_elements[i].bothSides() && (d4(s) || s[16] < 3)) x += m_elements[i].width;
        m_elements[i].cursor.Layout(x, m_mode, m_column->GetOffset(), flagStep);
    }
}

bool CColumnCursor::ArrangeChord(int mode, int flagStep) {
    const std::uint8_t* c = ColumnRecord();
    if (!c || IsDetached()) return false;
    ChordArrangement arrangement(*this, mode);
    for (int s = StemOffset(0); s >= 0; s = NextStem()) arrangement.AddElement(CStemCursor(m_pModel, m_nRow, s));
    arrangement.flagStep = flagStep;
    arrangement.Run();
    return true;
}

int CColumnCursor::GetLeftEdgeWithArpeggio() {
    CArpeggioCursor arpeggio;
    if (FindColumnArpeggio(&arpeggio)) {
        const std::uint8_t* a = arpeggio.GetData();
        if (a) return boxOf(a).left;
    }
    const std::uint8_t* c = ColumnRecord();
    return c ? boxOf(c).left : 0;
}

}  // namespace model
