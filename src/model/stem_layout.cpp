// The geometric operations of the stem cursor: sizing a stem's box around its note heads (or its
// rest glyph) and finding the note head under a point. Sizes are unscaled staff units from the
// glyph tables, so layout needs no font.
#include <algorithm>

#include "model/column_cursor.h"
#include "model/cursor_guards.h"
#include "model/glyph_tables.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/column_records.h"
#include "store/record_view.h"
#include "store/score_cursor.h"

namespace model {
namespace {

using store::tagWord;

// Glyph numbers for one duration. A flag of -1 means there is none, and `rest` is used when the
// stem has no notes.
struct DurationGlyphs {
    int head, flag, graceHead, graceFlag, rest;
};
// By stem duration code 1..9 (other codes take the first row); a multi-measure rest its own.
constexpr DurationGlyphs kDurationGlyphs[] = {
    {10, -1, 88, -1, 43}, {11, -1, 88, -1, 44}, {12, -1, 88, -1, 45},  {13, -1, 88, -1, 46},
    {13, 14, 88, 89, 47}, {13, 15, 88, 124, 48}, {13, 16, 88, 126, 49}, {13, 17, 88, 89, 50},
    {13, 18, 88, 89, 51},
};
constexpr DurationGlyphs kMultiRestGlyphs = {91, -1, 91, -1, 91};

// The high bit is tested first, so 0x83 takes the multi-measure row whatever its low bits say.
// Code 3 takes the third row (head 12, rest 45); 0 and 12 fall back to the first.
const DurationGlyphs& durationGlyphs(std::uint8_t durationByte) {
    if (durationByte & 0x80) return kMultiRestGlyphs;
    return durationByte >= 1 && durationByte <= 9 ? kDurationGlyphs[durationByte - 1] : kDurationGlyphs[0];
}

// The distance from this staff's top to the top of the staff below or above in the same system,
// measured on row 3, whose position is put back; 0 without one.
int crossStaffShift(ScoreModel& model, int row, std::uint8_t placement) {
    // When both bits are set, the staff below wins.
    const int step = (placement & store::NoteRec::kInStaffBelow) ? 1 : (placement & store::NoteRec::kInStaffAbove) ? -1 : 0;
    if (!step) return 0;
    const int staff = model.GetRowStaffIndex(row);
    platform::Rect own;
    if (staff < 0 || !model.GetStaffRect(row, &own)) return 0;
    ScorePositionMark keep(&model, store::kWalkRow, true);
    platform::Rect other;
    if (!model.CopyCursorPosition(store::kWalkRow, row, store::kLevelSystem) ||
        !model.SelectRowStaff(store::kWalkRow, staff + step) || !model.GetStaffRect(store::kWalkRow, &other))
        return 0;
    // Positive for a staff below, negative for one above: tops at 100 and 180 give 80 seen from
    // the upper staff and -80 from the lower.
    return other.top - own.top;
}

// The head rectangle of a note (block coordinates) for a stem whose heads stand at headX.
platform::Rect headRect(ScoreModel& model, int row, std::uint8_t* note, int headGlyph, int headX,
                        const StaffMetrics& m) {
    platform::Rect r;
    r.left = headX;
    SetNoteHeadRect(note, headGlyph, r, m);
    constexpr std::uint8_t kOtherStaff = store::NoteRec::kInStaffBelow | store::NoteRec::kInStaffAbove;
    // A head drawn in a neighbouring staff still belongs to this stem, so its rectangle is shifted
    // but stays in this staff's coordinates.
    r.offset(0, crossStaffShift(model, row, store::NoteRec(note).placement() & kOtherStaff));
    return r;
}

}  // namespace

// Needs an attached stem; `column` is the offset of its column record, or -1 to search backwards
// for it, and tells grace notes from ordinary ones. The sizes come from the record's notes and
// flags, so these must be up to date before the call. Answers the stem's offset, or -1 with
// nothing written.
int CStemCursor::Layout(int x, int mode, int column, int flagStep) {
    std::uint8_t* stem = StemRecord();
    if (!stem || IsDetached()) return -1;
    if (column == -1) column = FindPrecedingColumn();
    if (column < 0) return -1;
    store::StaffBlockRef b = GetStaffBlock();
    const bool grace = store::loadTag(b.record(column)) == tagWord("grcn");
    const StaffMetrics m = ComputeStaffMetrics(*m_pModel, m_nRow, nullptr);
    const GlyphPainter glyphs(m);
    const int H = m.height;
    const store::StemRec rec(stem);
    const DurationGlyphs& g = durationGlyphs(rec.durationByte());
    store::ShortRect box = rec.box();

    if (rec.noteCount() == 0) {
        const int c = rec.isMultiMeasureRest() ? 128 : rec.durationByte();
        const platform::Point size = glyphs.GetGlyphSize(g.rest);
        int t = box.top;
        // Only a rest that overlaps the staff is snapped to a line; one moved wholly above or
        // below keeps its height. Code 2 hangs from one spacing below the top. Code 3 sits with
        // its bottom at two spacings plus a line thickness: spacing 8, thickness 1 and glyph
        // height 5 give top 12 and bottom 17.
        if (c == 2 && -size.y < t && t < H) t = m.lineSpacing;
        else if (c == 3 && -size.y < t && t < H) t = m.lineThickness + 2 * m.lineSpacing - size.y;
        else if (c == 128) t = -2 * m.lineSpacing;
        box = ShortRectFromRect({x, t, x + size.x, t + size.y});
        if (c == 128) box.bottom = std::int16_t((size.y + H) / 2);
        rec.setBox(box);
        rec.setAnchorDx(std::int16_t(x - box.left));
        return m_nOffset;
    }

    const int headGlyph = grace ? g.graceHead : g.head;
    const int f = grace ? g.graceFlag : g.flag;
    const platform::Point head = glyphs.GetGlyphSize(headGlyph);
    const int headX = StemSideX(stem, x, head.x);
    // Mode 5 empties only the horizontal extent, so the first head sets both sides while the old
    // top and bottom, and with them the stem's end, are kept. No stem length is added further down
    // in that mode.
    if (mode == 5) {
        box.left = 0x7FFF;
        box.right = -0x8000;
    } else {
        ResetForUnion(box);
    }
    int lastStep = 0;
    // The notes are walked on a copy, leaving this cursor's own note position alone.
    CStemCursor walk(*this);
    for (std::uint8_t* n = walk.NoteRecord(0); n; n = walk.NextNote()) {
        UnionRect(box, headRect(*m_pModel, m_nRow, n, headGlyph, headX, m));
        lastStep = store::NoteRec(n).step();
    }
    const int gap = flagStep - lastStep;
    if (rec.durationByte() > 2) {
        const bool hasFlag = rec.stemFlags() & store::StemRec::kHasFlag;
        if (mode != 5) {
            // The stem adds 90% of the staff height, rounded, or 45% for a grace note, less half a
            // head: height 32 and head height 8 give 29 - 4 = 25, or 14 - 4 = 10.
            int e = ((grace ? 45 : 90) * H + 50) / 100 - head.y / 2;
            // Each flag glyph past 15 lengthens the stem by half a spacing, so glyph 17 with
            // spacing 8 adds 8. Grace stems are left out because their flag numbers (89, 124, 126)
            // do not follow that sequence.
            if (!grace && hasFlag && f > 15) e += (f - 15) * (m.lineSpacing / 2);
            if (rec.stemFlags() & store::StemRec::kUp) box.top = std::int16_t(box.top - e);
            else if (rec.stemFlags() & store::StemRec::kDown) box.bottom = std::int16_t(box.bottom + e);
        }
        int right = box.right;
        if (!hasFlag || f < 0) {
            right += m.lineThickness;
        } else {
            const int F = glyphs.GetGlyphSize(f).x;
            // `gap` compares flagStep with the step of the last note walked. With headX 20, flag
            // width 10, thickness 1 and heads ending at 28, the right side is 21 for gap 0 or -1,
            // 26 for gap 1 and 31 otherwise.
            if (gap == 0 || gap == -1) right = headX + m.lineThickness;
            else if (gap == 1) right = headX + F / 2 + m.lineThickness;
            else right = std::max(right, headX + F) + m.lineThickness;
        }
        box.right = std::int16_t(right);
    }
    rec.setBox(box);
    // Stored relative to the box so that x can be recovered from its left side: x 20 with left 12
    // stores 8.
    rec.setAnchorDx(std::int16_t(x - box.left));
    return m_nOffset;
}

// Finds the column under the point, then tests the head rectangles of its stems. With `select` the
// hit is stored as the current entry and the note's offset is answered; without it nothing is
// changed and the answer is the note's step. A point in a column but on no head gives -1.
int CStemCursor::hitNote(int x, int y, bool select) {
    if (!m_pModel || IsDetached()) return -1;
    CColumnCursor column(m_pModel, m_nRow, -1);
    const platform::Point p = column.ToBlockPoint(x, y);
    const int hit = column.FindAt(p.x, p.y, 0);
    if (hit < 0) return -1;
    store::StaffBlockRef b = GetStaffBlock();
    const store::TagWord t = store::loadTag(b.record(hit));
    if (t != tagWord("vrte") && t != tagWord("grcn")) {
        // Ties, slurs and beams can cover note heads, so a selecting click on one is tried again
        // on the row's current column, or on the next "vrte" column when it lies at or past the
        // current one's right side.
        const bool overNotes = t == tagWord("tieb") || t == tagWord("tie-") || t == tagWord("slur") ||
                               t == tagWord("slu-") || t == tagWord("beam");
        if (!overNotes || !select) return -1;
        const int current = GetRowColumnOffset();
        column.SetOffset(current);
        if (!column.ColumnRecord()) return -1;
        store::ShortRect box = store::RecordView(b.record(current)).box();
        if (p.x >= box.right) {
            if (column.FindNext(tagWord("vrte")) < 0) return -1;
            box = store::RecordView(b.record(column.GetOffset())).box();
            if (!ShortRectContains(box, p.x, p.y)) return -1;
        } else if (p.x < box.left || p.y < box.top || p.y > box.bottom) {
            return -1;
        }
    } else {
        column.SetOffset(hit);
    }
    // The tag is read again because the column may no longer be the record that was hit.
    const bool grace = store::loadTag(b.record(column.GetOffset())) == tagWord("grcn");
    const StaffMetrics m = ComputeStaffMetrics(*m_pModel, m_nRow, nullptr);
    const GlyphPainter glyphs(m);
    for (int s = column.StemOffset(0); s >= 0; s = column.NextStem()) {
        CStemCursor stem(m_pModel, m_nRow, s);
        const store::StemRec sr(stem.StemRecord());
        if (!sr) continue;
        const DurationGlyphs& g = durationGlyphs(sr.durationByte());
        const int headGlyph = grace ? g.graceHead : g.head;
        // Head positions are rebuilt from the stored anchor with the same helpers Layout uses, so
        // the tested rectangles agree with the stem's box.
        const int headX = StemSideX(sr.data(), sr.anchorX(), glyphs.GetGlyphSize(headGlyph).x);
        for (std::uint8_t* n = stem.NoteRecord(0); n; n = stem.NextNote()) {
            const platform::Rect r = headRect(*m_pModel, m_nRow, n, headGlyph, headX, m);
            if (!r.contains(p)) continue;
            const int note = stem.m_nNoteWalkOffset;
            if (!select) return store::NoteRec(n).step();
            m_pModel->SetStaffRecordSlotEntry(0, column.GetOffset(), s, note, 0, note);
            return note;
        }
    }
    return -1;
}

int CStemCursor::HitTestNote(int x, int y) { return hitNote(x, y, true); }

int CStemCursor::NoteStepAtPoint(int x, int y) { return hitNote(x, y, false); }

// The three placement bits (0x0E) are cleared first, so at most one is set afterwards, and the
// other bits are kept. Mark 0x13 with palette value 0x20 becomes 0x11, then 0x15; mode 64 or an
// unlisted value stops at 0x11.
std::uint8_t SetStemMarkPlacement(std::uint8_t mark, int mode, int paletteValue) {
    mark = std::uint8_t(mark & ~0x0E);
    if (mode == 64) return mark;
    switch (paletteValue) {
        case 0x80: return std::uint8_t(mark | 0x02);
        case 0x20: return std::uint8_t(mark | 0x04);
        case 0x08: return std::uint8_t(mark | 0x08);
        default: return mark;
    }
}

}  // namespace model
