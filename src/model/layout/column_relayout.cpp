// The relayout of one note column: each stem sized around its heads, the stems of a chord placed
// side by side, the column's box over heads, dots, marks and accidentals, then the beams and
// tuplets that run through its stems and its arpeggio.
#include <algorithm>
#include <array>

#include "model/column_cursor.h"
#include "model/cursor_guards.h"
#include "model/layout/accidental_arrangement.h"
#include "model/layout/layout_common.h"
#include "model/layout/layout_glyphs.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "model/sign_cursors.h"
#include "model/staff_metrics.h"
#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/staff_records.h"

namespace model {

using namespace layout;

namespace {

constexpr int kDotGapPercent = 16;    // a dot's height and pitch, percent of the staff height
constexpr int kDotStartPercent = 10;  // room before the first dot
constexpr int kTupletReach = 60;      // a tuplet record stands this close after its stem
constexpr std::uint16_t kNoStem = 0x8000;

// A "tupl" or "tup~" among the first bytes after the stem: the offset of its "tupl", else -1.
int tupletAfterStem(ScoreModel& model, int row, store::StaffBlockRef b, int stem) {
    for (int off = store::streams::nextRecord(b, stem); off >= 0 && off - stem <= kTupletReach;
         off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (t == kTupl) return off;
        if (t == kTuplCont) {
            const std::uint16_t id = store::TupletContRec(b.record(off)).linkId();
            ScoreScanner scanner(&model, row);
            for (int o = 0; o >= 0; o = store::streams::nextRecord(b, o))
                if (tagAt(b, o) == kTupl && store::TupletRec(b.record(o)).linkId() == id) return o;
            return -1;
        }
        if (t == kStem || isColumn(t) || t == kBarl || t == kSend) break;
    }
    return -1;
}

// The column's stems walked as the column cursor walks them (at most its stem count, ending at
// the next column or 'send', a damaged length ending the walk), read straight from the block:
// a relayout asks for them several times a column.
class ColumnStems {
public:
    ColumnStems(ScoreModel& model, int row, int column) : m_model(model), m_row(row), m_column(column) {}

    int first() {
        const store::StaffBlockRef b = rowBlock(m_model, m_row);
        const store::ColumnRec c = columnRecord(b);
        if (!c) return -1;
        m_at = m_column;
        m_left = c.stemCount();
        return next(b);
    }
    int next() { return next(rowBlock(m_model, m_row)); }

private:
    store::ColumnRec columnRecord(store::StaffBlockRef b) const {
        if (!b || m_column < 0 || m_column > b.sendOffset() || b.streamEnd() - m_column < store::ColumnRec::kLength)
            return {};
        return store::recordAs<store::ColumnRec>(b.record(m_column));
    }
    int next(store::StaffBlockRef b) {
        if (m_left <= 0) return -1;
        const int off = stemAfter(b, m_at);
        if (off < 0) {
            m_left = 0;
            return -1;
        }
        m_at = off;
        --m_left;
        return off;
    }
    static int stemAfter(store::StaffBlockRef b, int from) {
        if (!b) return -1;
        const int send = b.sendOffset();
        for (int off = from;;) {
            if (off >= send) return -1;
            const int length = store::RecordView(b.record(off)).length();
            if (length == 0 || off + length > send) return -1;
            off += length;
            if (store::RecordView(b.record(off)).length() == 0 && off < send) return -1;
            const store::TagWord t = store::loadTag(b.record(off));
            if (t == kStem) return off;
            if (isColumn(t) || t == kSend) return -1;
        }
    }

    ScoreModel& m_model;
    int m_row;
    int m_column;
    int m_at = -1;
    int m_left = 0;
};

// The i-th stem of the column (0 the first), or -1.
int nthStem(ScoreModel& model, int row, int column, int i) {
    ColumnStems c(model, row, column);
    int st = c.first();
    while (st >= 0 && i-- > 0) st = c.next();
    return st;
}

int columnOrdinal(store::StaffBlockRef b, int column) {
    int k = 0;
    for (int off = 0; off >= 0 && off < column; off = store::streams::nextRecord(b, off))
        if (isColumn(tagAt(b, off))) ++k;
    return k;
}

int columnAtOrdinal(store::StaffBlockRef b, int ordinal) {
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
        if (isColumn(tagAt(b, off)) && ordinal-- == 0) return off;
    return -1;
}

// The union of the stem's note heads, unscaled.
store::ShortRect headUnion(ScoreModel& model, int row, int stem, bool grace, const GlyphPainter& glyphs,
                           const StaffMetrics& m) {
    const std::uint8_t* sr = rowBlock(model, row).record(stem);
    const int head = HeadGlyph(store::viewOf<store::StemRec>(sr).durationByte(), grace);
    const platform::Point hs = glyphs.GetGlyphSize(head);
    const int x = GetStemX(sr, hs.x, nullptr);
    store::ShortRect heads;
    ResetForUnion(heads);
    CStemCursor noteWalk(&model, row, stem);
    for (std::uint8_t* n = noteWalk.NoteRecord(0); n; n = noteWalk.NextNote()) {
        platform::Rect hr{x, 0, x + hs.x, 0};
        SetNoteHeadRect(n, head, hr, m);
        UnionRect(heads, hr);
    }
    return heads;
}

// The column's arpeggio follows its covered stems: re-placed, split, or removed when it no longer
// covers a chord.
void relayoutColumnArpeggio(ScoreModel& model, int row, int column, int covered, int coveredNotes, int stems,
                            int singleNoteStems, bool anyNotes) {
    store::StaffBlockRef b = rowBlock(model, row);
    if (!store::streams::tagAt(b, column, kVrte)) return;
    const bool single = stems == 1 && singleNoteStems == 1;
    if ((covered == 0 && anyNotes) || single) {
        CRecordCursor col(&model, row, column);
        CArpeggioCursor arpeggio;
        if (!col.FindColumnArpeggio(&arpeggio)) return;
        const store::ArpeggioRec a(arpeggio.GetData());
        if (!a || a.isSelected()) return;
        if (single && arpeggio.IsCrossStaff()) {
            arpeggio.Relayout(-1);
            return;
        }
        if (arpeggio.IsSingleStaff() || arpeggio.SplitCrossStaff()) {
            if (single) arpeggio.ClearStemMarks();
            arpeggio.RemoveAndRefresh();
        }
    } else if (covered > 0) {
        // Only the column's own arpeggio: a search on through the stream would reach the next
        // column's and re-place or delete that one.
        CRecordCursor col(&model, row, column);
        CArpeggioCursor arpeggio;
        if (!col.FindColumnArpeggio(&arpeggio)) return;
        const store::ArpeggioRec a(arpeggio.GetData());
        if (!a || a.isSelected()) return;
        if (arpeggio.IsSingleStaff() && covered == 1 && coveredNotes == 1) arpeggio.DeleteArpeggio();
        else arpeggio.Relayout(-1);
    }
}

}  // namespace

int ScoreModel::RelayoutNoteColumn(int column, int mode, int row, int flagStep) {
    if (column < 0) return -1;
    store::ScoreContext* ctx = GetContext();
    store::StaffBlockRef b = rowBlock(*this, row);
    if (!ctx || !b || !store::streams::isStreamOffset(b, column) || !isColumn(tagAt(b, column))) return -1;
    const StaffMetrics m = ComputeStaffMetrics(*this, row, nullptr);
    const GlyphPainter glyphs(m);
    const bool grace = tagAt(b, column) == kGrcn;
    const int H = m.height, s = m.lineSpacing;

    store::SetCursorToNote(*ctx, row, column, 0, 0);
    {
        const store::ColumnRec c(b.record(column));
        store::ShortRect box;
        ResetForUnion(box);
        c.setBox(box);
        c.setAnchorDx(0);
    }
    if (std::uint16_t(store::SelectStem(*ctx, row, 0)) & kNoStem) return -1;

    ColumnStems walk(*this, row, column);
    int stems = 0;
    for (int st = walk.first(); st >= 0; st = walk.next()) {
        const store::StemRec sr(rowBlock(*this, row).record(st));
        CStemCursor stemCursor(this, row, st);
        stemCursor.Layout(sr.anchorX(), mode, column, 0);
    }
    int stemCount = 0;
    for (int st = walk.first(); st >= 0; st = walk.next()) ++stemCount;
    if (mode != 5 && stemCount > 1) {
        ScorePositionMark keep(this, row, true);
        CColumnCursor arrange(this, row, column);
        arrange.ArrangeChord(mode, flagStep);
    }

    int covered = 0, coveredNotes = 0, singleNoteStems = 0;
    bool anyNotes = false;
    for (int i = 0;; ++i) {
        int st = nthStem(*this, row, column, i);
        if (st < 0) break;
        b = rowBlock(*this, row);
        const store::StemRec sr(b.record(st));
        const int notes = sr.noteCount();
        ++stems;
        if (sr.underArpeggio()) {
            ++covered;
            coveredNotes = notes;
        }
        if (notes == 1) ++singleNoteStems;
        if (notes > 0) anyNotes = true;

        const store::ShortRect sb = sr.box();
        platform::Rect r{sb.left, sb.top, sb.right, sb.bottom};
        if (StemHasMarks(sr.data())) {
            r.left -= s;
            r.right += s;
            r.top -= 4 * s;
            r.bottom += 4 * s;
            if (sr.fermata()) {
                r.top = std::min(r.top, -2 * s);
                r.bottom = std::max(r.bottom, H + 2 * s);
            }
        }
        int dotsWidth = 0;
        const int dots = sr.dots();
        if (dots > 0) {
            const int G = (kDotGapPercent * H + 50) / 100;
            dotsWidth = (kDotStartPercent * H + 50) / 100 + dots * G;
            r.top = std::min<int>(r.top, sb.top - G);
            r.bottom = std::max<int>(r.bottom, sb.bottom + G);
        }
        if (notes > 0) {
            const store::ShortRect heads = headUnion(*this, row, st, grace, glyphs, m);
            if (dotsWidth > 0) r.right = std::max<int>(r.right, heads.right + dotsWidth);
        } else {
            r.right += dotsWidth;
        }
        const store::ColumnRec c(b.record(column));
        store::ShortRect cb = c.box();
        UnionRect(cb, r);
        c.setBox(cb);

        if (mode != 5) {
            if (sr.isBeamed()) {
                store::SetCursorToNote(*ctx, row, column, st, 0);
                const int ordinal = columnOrdinal(b, column);
                const int send = b.sendOffset();
                LayoutColumnStemsAndBeams(st, mode, row);
                // A relayout of another column of the group may have removed its arpeggio.
                b = rowBlock(*this, row);
                if (b.sendOffset() != send) column = columnAtOrdinal(b, ordinal);
                if (column < 0) return -1;
                st = nthStem(*this, row, column, i);
                if (st < 0) break;
            }
            const int tuplet = tupletAfterStem(*this, row, rowBlock(*this, row), st);
            if (tuplet >= 0) {
                LayoutTupletBracket(tuplet);
                RelayoutTupletBrackets(row);
            }
        }
        store::SetCursorToNote(*ctx, row, column, st, 0);
    }

    // Accidentals, once the stems have their final direction and place.
    AccidentalList accidentals;
    for (int i = 0;; ++i) {
        const int st = nthStem(*this, row, column, i);
        if (st < 0) break;
        b = rowBlock(*this, row);
        const store::StemRec sr(b.record(st));
        if (sr.noteCount() == 0) continue;
        const int head = HeadGlyph(sr.durationByte(), grace);
        const platform::Point hs = glyphs.GetGlyphSize(head);
        const int x = GetStemX(sr.data(), hs.x, nullptr);
        const store::ShortRect heads = headUnion(*this, row, st, grace, glyphs, m);
        CStemCursor noteWalk(this, row, st);
        for (std::uint8_t* n = noteWalk.NoteRecord(0); n; n = noteWalk.NextNote()) {
            const int glyph = AccidentalGlyph(store::NoteRec(n).accidental(), grace);
            if (glyph < 0) continue;
            platform::Rect hr{x, 0, x + hs.x, 0};
            SetNoteHeadRect(n, head, hr, m);
            const platform::Point as = glyphs.GetGlyphSize(glyph);
            int top = (hr.top + hr.bottom - as.y) >> 1;
            if (IsRaisedAccidental(glyph)) top -= as.y >> 2;
            AccidentalEntry e;
            e.note = n;
            e.box = {heads.left - m.lineThickness - as.x - s / 6, top, heads.left - m.lineThickness, top + as.y};
            // The offset is read back from the stem's own x (box left and anchor), not from its
            // line, which for a stem up stands a head's width to the right.
            e.stemX = sr.anchorX();
            accidentals.push_back(e);
        }
    }
    if (!accidentals.empty()) {
        b = rowBlock(*this, row);
        const store::ColumnRec c(b.record(column));
        const platform::Rect u = ArrangeAccidentals(accidentals, c.box().left);
        store::ShortRect cb = c.box();
        UnionRect(cb, u);
        c.setBox(cb);
    }

    relayoutColumnArpeggio(*this, row, column, covered, coveredNotes, stems, singleNoteStems, anyNotes);
    return column;
}

}  // namespace model
