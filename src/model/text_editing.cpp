/*
 * Writes edited text back into the score and fits boxes, lyric bands and syllable lines to it.
 * While an edit is active, the layout methods store the editor's working text in its record,
 * measure it and hand the editor its new rectangles and caret. CommitTextEdit stores the final
 * text, ends the edit, relinks lyrics and closes the undo step. An edit is tied to a staff by its
 * packed cursor position, because a record offset means something only within one staff.
 */
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "model/column_cursor.h"
#include "model/score_fonts.h"
#include "model/score_model.h"
#include "model/score_text.h"
#include "model/staff_metrics.h"
#include "model/text_cursor.h"
#include "model/text_layout.h"
#include "platform/text_encoding.h"
#include "store/byte_fields.h"
#include "store/midi_sync.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"

namespace model {

namespace {

constexpr int kLyricGap = 20;  // score units between a last staff and its lyrics
// The low four bits of a line style hold its code; the other bits are kept when the code changes.
constexpr int kLineCodeNibble = 0x0F;

// Without a page format, or with a resolution of 0 or less, 300 is used.
int pageDpi(ScoreModel& model, int row) {
    const store::PageFormatRef format = model.GetRowPageFormat(row);
    return format.data() && format.resolution() > 0 ? format.resolution() : 300;
}

// Moves the edges given of a record's box; the others stay.
void setBoxEdges(store::TextRec rec, std::optional<int> top, std::optional<int> right, std::optional<int> bottom) {
    store::ShortRect box = rec.box();
    if (top) box.top = std::int16_t(*top);
    if (right) box.right = std::int16_t(*right);
    if (bottom) box.bottom = std::int16_t(*bottom);
    rec.setBox(box);
}

// The same offset can occur in another staff, so the packed position must match too; the lyric
// flag tells a column from a text record, as both use m_recordOffset.
bool isEditedRecord(ScoreModel& model, int row, int offset, bool lyric) {
    const CScoreTextEditor& ed = model.m_TextEditor;
    return ed.IsActive() && ed.m_lyricMode == lyric && ed.m_recordOffset == offset &&
           model.GetPackedCursorPosition(row) == std::uint32_t(ed.m_packedPosition);
}

// Stores a lyric (null removes it) with the model's lyric style.
void storeLyric(ScoreModel& model, int row, int column, const std::string* text) {
    CColumnCursor c(&model, row, column);
    if (!c.ColumnRecord()) return;
    if (!text) {
        c.SetColumnText(nullptr);
        return;
    }
    c.SetColumnText(text->c_str());
    c.SetColumnTextStyle(model.m_lyricStyle);
}

}  // namespace

int FontTextMetrics::width(std::string_view bytes) const {
    return int(std::lround(m_metrics.horizontalAdvance(platform::cp1252ToQString(bytes))));
}
// The sum is rounded once, so it can differ from ascent() + descent(): 10.4 and 3.4 give 14 here,
// but 10 + 3 there.
int FontTextMetrics::height(std::string_view) const { return int(std::lround(m_metrics.ascent() + m_metrics.descent())); }
int FontTextMetrics::ascent() const { return int(std::lround(m_metrics.ascent())); }
int FontTextMetrics::descent() const { return int(std::lround(m_metrics.descent())); }

QFont StaffTextFont(ScoreModel& model, int row, const TextStyle& style) {
    return ScaleTextFont(style, pageDpi(model, row), nullptr);
}

// Offsets come in stream order, on which RelinkLyricSyllables depends, and hold only until records
// of the staff are inserted, removed or moved.
std::vector<int> StaffLyricColumns(ScoreModel& model, int row) {
    std::vector<int> columns;
    const store::StaffBlockRef block = model.GetRowStaffBlock(row);
    if (!block.data()) return columns;
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(block, off))
        if (store::loadTag(block.record(off)) == store::tagWord("vrte")) columns.push_back(off);
    return columns;
}

int LyricBlockTop(ScoreModel& model, int row, int lineHeight, int lines) {
    platform::Rect staff;
    model.GetStaffRect(row, &staff);
    const store::StaffBlockRef block = model.GetRowStaffBlock(row);
    // A positive position stored in the staff wins over the computed one and counts from the
    // staff's top edge.
    if (block.data() && block.lyricPosition() > 0) return staff.top + block.lyricPosition();
    const int index = model.GetRowStaffIndex(row);
    // Above another staff the lines are centred in the gap: a distance of 100 and two lines of 15
    // put the block (100 - 30) / 2 = 35 below the staff.
    if (index + 1 < model.GetRowStaffCount(row)) {
        const StaffLayoutTable layout = model.GetRowStaffLayout(row);
        if (layout.data() && index < layout.size())
            return staff.bottom + (layout.entry(index).distance() - lines * lineHeight) / 2;
    }
    return staff.bottom + kLyricGap;
}

platform::Rect LyricBand(ScoreModel& model, int row, int lineHeight, int lines) {
    platform::Rect staff;
    model.GetStaffRect(row, &staff);
    // One line more than the lyrics need. Two lines of 15 make 45, which the staff gap below
    // splits into 22 above its middle and 23 under it, so an odd height loses nothing.
    const int grow = lineHeight * (lines + 1);
    const int index = model.GetRowStaffIndex(row);
    const StaffLayoutTable layout = model.GetRowStaffLayout(row);
    if (index + 1 < model.GetRowStaffCount(row) && layout.data() && index < layout.size()) {
        const int middle = staff.bottom + layout.entry(index).distance() / 2;
        return {staff.left, middle - grow / 2, staff.right, middle + grow - grow / 2};
    }
    return {staff.left, staff.bottom, staff.right, staff.bottom + staff.height() + grow};
}

// Moves the edit row to the staff of the edit and reads the position back; a different answer
// means that the staff could not be reached.
bool ScoreModel::RestoreTextEditRow() {
    if (!m_TextEditor.IsActive() || !current()) return false;
    MoveCursorToPackedPosition(store::kEditRow, std::uint32_t(m_TextEditor.m_packedPosition));
    return GetPackedCursorPosition(store::kEditRow) == std::uint32_t(m_TextEditor.m_packedPosition);
}

int ScoreModel::CommitTextEdit() {
    CScoreTextEditor& ed = m_TextEditor;
    if (!ed.IsActive()) return 0;
    constexpr int row = store::kEditRow;
    if (!RestoreTextEditRow()) {
        // The staff of the edit is gone (an undo of the structure): nothing to write back.
        ed.EndEdit();
        EndUndoStep(0);
        return 1;
    }
    // A null text means that nothing is left to store: the lyric is removed, or the text record is
    // given no string.
    const std::string* text = ed.ApplyLineEndCode(0, true, false);
    const int offset = ed.m_recordOffset;
    // Copied out before EndEdit, because the row is moved back to this position after the edit has
    // ended.
    const std::uint32_t position = std::uint32_t(ed.m_packedPosition);
    if (ed.m_lyricMode) {
        storeLyric(*this, row, offset, text);
        ed.EndEdit();
        // Must follow EndEdit: relinking returns at once while a lyric edit is active.
        RelinkLyricSyllables(row);
        EndUndoStep(1);
        if (store::ScoreContext* ctx = current()) store::RebuildStaffMidi(*ctx, row);
        // Row 0 stays on the staff of the edit for whoever acts next.
        MoveCursorToPackedPosition(row, position);
        return 1;
    }
    CTextCursor c(this, row, offset);
    c.SetText(text ? text->c_str() : nullptr);
    ed.EndEdit();
    const std::uint8_t* record = c.GetDataIf(c.GetTag(), CTextCursor::kSize);
    // Key 0 marks a record without a string; it is removed so that no empty text stays in the
    // staff.
    if (record && store::viewOf<store::TextRec>(record).textKey() == 0) {
        c.Remove();
        EndUndoStep(0);
    } else {
        EndUndoStep(1);
    }
    MoveCursorToPackedPosition(row, position);
    return 1;
}

int ScoreModel::GetLyricLineCount(int row) {
    // A staff without lyrics still counts one line, so the bands computed from this have room for
    // a first one.
    int n = 1;
    for (int column : StaffLyricColumns(*this, row)) {
        CColumnCursor c(this, row, column);
        n = std::max(n, CScoreText(c.GetColumnText()).GetLineCount());
    }
    return n;
}

// Spreads extender and continuation codes over the columns between a syllable and the column that
// carries the code, separately for each lyric line. A first pass aligns the opening column; the
// second goes left to right and remembers the latest syllable of each line.
void ScoreModel::RelinkLyricSyllables(int row) {
    if (m_TextEditor.IsActive() && m_TextEditor.m_lyricMode) return;
    const std::vector<int> columns = StaffLyricColumns(*this, row);
    if (columns.empty()) return;
    const store::StaffBlockRef block = GetRowStaffBlock(row);
    auto lyricOf = [&](int column) { return CScoreText(CColumnCursor(this, row, column).GetColumnText()); };
    // This variable does not get in the way of the namespace: a name before :: is looked up among
    // namespaces and types only.
    auto store = [&](int column, const CScoreText& text, std::size_t oldLength) {
        CColumnCursor c(this, row, column);
        // An unchanged byte length is taken as a change of codes alone and leaves the text style
        // as it is; any other length sets style 1.
        if (text.Bytes().size() == oldLength) {
            c.SetColumnText(text.Bytes().c_str());
        } else {
            c.SetColumnText(text.Bytes().c_str());
            c.SetColumnTextStyle(1);
        }
    };
    // The first column's syllables start at its left edge.
    if (CColumnCursor(this, row, columns[0]).GetColumnText()) {
        CScoreText first = lyricOf(columns[0]);
        const std::size_t length = first.Bytes().size();
        for (int i = 0; i < first.GetLineCount(); ++i)
            first.SetLineStyle(i, first.GetLineStyle(i) | CScoreText::kAlignLeft);
        store(columns[0], first, length);
    }
    // By lyric line, the column of the latest syllable; -1 until one has been met.
    std::array<int, CScoreText::kMaxLines> last;
    last.fill(-1);
    for (int column : columns) {
        const char* stored = CColumnCursor(this, row, column).GetColumnText();
        if (!stored) continue;
        const CScoreText text(stored);
        for (int i = 0; i < text.GetLineCount() && i < CScoreText::kMaxLines; ++i) {
            const int g = text.GetLineStyle(i) & kLineCodeNibble;
            if (g == CScoreText::kExtender || g == CScoreText::kContinued) {
                const int s = last[std::size_t(i)];
                if (s >= 0) {
                    CScoreText before = lyricOf(s);
                    // A syllable that is held on by a line cannot also be hyphenated to the next
                    // one, so its code changes from hyphen to word end.
                    if ((before.GetLineStyle(i) & kLineCodeNibble) == CScoreText::kHyphen) {
                        const std::size_t length = before.Bytes().size();
                        before.SetLineStyle(i, (before.GetLineStyle(i) & ~kLineCodeNibble) | CScoreText::kEndsWord);
                        store(s, before, length);
                    }
                }
                // Every note from the syllable to the marked one carries the line on: empty, code g.
                int off = s >= 0 ? store::streams::nextTopLevel(block, s) : columns[0];
                // With a syllable on column A and the code on D, columns B, C and D are emptied in
                // this lyric line and get code g. Without an earlier syllable the run starts at
                // the staff's first column.
                for (; off >= 0; off = store::streams::nextTopLevel(GetRowStaffBlock(row), off)) {
                    const store::RecordView r(GetRowStaffBlock(row).record(off));
                    // The run ends at the first record that is not a column of the expected size,
                    // even when the marked column has not been reached.
                    if (!store::streams::isColumnTag(r.tag()) || r.length() != CColumnCursor::kSize) break;
                    CColumnCursor c(this, row, off);
                    CScoreText t(c.GetColumnText());
                    // A column without a string gets a length that no text can have, so the helper
                    // above gives it style 1.
                    const std::size_t length = c.GetColumnText() ? t.Bytes().size() : std::size_t(-1);
                    const int style = (t.GetLineStyle(i) & ~kLineCodeNibble) | g;
                    t.SetLine(i, "", &style);
                    store(off, t, length);
                    if (off == column) break;
                }
            } else if (!text.GetLine(i).empty()) {
                // Only a non-empty line with another code becomes the start of a later run; empty
                // lines leave the earlier syllable in place.
                last[std::size_t(i)] = column;
            }
        }
    }
}

// Fits the record's box to the first line of its text. The fit flags choose which edges stay: bit
// 0 keeps left and right, bit 1 keeps left and bottom, neither keeps left and top. A flag is
// cleared when it is used, so later layouts grow the box from its top left corner. Answers the
// offset, or -1 when there is no such text record.
int ScoreModel::LayoutTextRecord(int row, int offset) {
    if (offset < 0 || !current()) return -1;
    CTextCursor c(this, row, offset);
    if (!c.GetDataIf(c.GetTag(), CTextCursor::kSize)) return -1;
    const bool edited = isEditedRecord(*this, row, offset, false);
    // The working text goes into the record first, so that the measuring below sees what is being
    // typed.
    if (edited) c.SetText(m_TextEditor.m_text.Bytes().c_str());
    const StaffMetrics m = ComputeStaffMetrics(*this, row, nullptr);
    const std::string line = CScoreText(c.GetText()).GetLine(0);
    const int styleIndex = c.GetTextStyleIndex(true);
    // A copy, on which the width search can try values without touching the shared style table;
    // the font helper below reads its current width at each call.
    TextStyle style = m_TextStyles.StyleOrDefault(styleIndex);
    auto font = [&] { return StaffTextFont(*this, row, style); };
    FontTextMetrics metrics(font());
    store::TextRec r(c.GetData());
    const int flags = r.fitFlags();
    const store::ShortRect given = r.box();
    const int left = given.left, top = given.top, right = given.right, bottom = given.bottom;
    int w = metrics.width(line);
    const int h = metrics.height(line);
    if (flags & 1) {
        r.setFitFlags(std::uint16_t(flags & ~1));
        // The given top is taken as the baseline: top 100 with ascent 12 and descent 4 gives a box
        // from 88 to 104.
        setBoxEdges(r, top - metrics.ascent(), std::nullopt, top + metrics.descent());
        const std::string name = style.name();
        // The index must lie inside the table, since the width found is written back to that
        // entry.
        if (name.size() > 7 && name[7] == ' ' && !line.empty() && styleIndex >= 0 && styleIndex < m_TextStyles.GetSize()) {
            // The character width that fits the text into the box: one unit a step until the
            // overhang changes sign, never below 1 and never more than a bounded number of steps.
            const int box = right - left;
            const int start = style.width() != 0 ? style.width() : std::max(1, int(std::lround(QFontMetricsF(font()).averageCharWidth())));
            int width = start;
            style.setWidth(width);
            // The overhang is text width minus box width. With a box of 100, a text of 108 at
            // width 10 starts at +8 and steps down; if width 9 gives 99, the overhang is -1, 9
            // becomes the best and the sign change ends the search.
            int o = FontTextMetrics(font()).width(line) - box;
            const int step = o > 0 ? -1 : 1;
            int best = width, bestO = std::abs(o);
            for (int k = 0; k < kMaxWidthFitSteps; ++k) {
                if (width + step < 1) break;
                width += step;
                style.setWidth(width);
                const int next = FontTextMetrics(font()).width(line) - box;
                // The comparison is strict, so of two equally close widths the one tried first
                // stays.
                if (std::abs(next) < bestO) best = width, bestO = std::abs(next);
                if ((next > 0) != (o > 0)) break;
                o = next;
            }
            // This alters the shared style, and with it other texts that use the same index.
            if (best != m_TextStyles.GetAt(styleIndex).width()) m_TextStyles.ElementAt(styleIndex).setWidth(best);
            style.setWidth(best);
            w = FontTextMetrics(font()).width(line);
        }
        r = store::TextRec(c.GetData());
    } else if (flags & 2) {
        // Both bits may be set: bit 0 is served first and this branch follows at the next layout.
        r.setFitFlags(std::uint16_t(flags & ~2));
        // The bottom edge stays: bottom 100 and a height of 16 put the top at 83.
        setBoxEdges(r, bottom - h - 1, left + w + 1, std::nullopt);
    } else {
        setBoxEdges(r, std::nullopt, left + w + 1, top + h + 1);
    }
    if (edited) {
        const store::ShortRect fitted = r.box();
        platform::Rect box{fitted.left, fitted.top, fitted.right, fitted.bottom};
        // Record boxes are relative to the staff; the editor's rectangles need the staff's origin
        // added.
        box.offset(m.left, m.top);
        m_TextEditor.m_textRect = box;
        platform::Rect invalid = box;
        // The area to redraw reaches a tenth of the width further right: 20 more for a box of 200.
        invalid.right += invalid.width() / 10;
        m_TextEditor.m_invalidRect = invalid;
        m_TextEditor.MeasureCaret(metrics);
    }
    return offset;
}

// A lyric column has no box to fit, so a column that is not being edited is left unchanged; for
// the edited one the redraw area and the caret are renewed.
int ScoreModel::LayoutLyricColumn(int row, int column) {
    if (column < 0 || !current()) return -1;
    CColumnCursor c(this, row, column);
    if (!c.ColumnRecord()) return -1;
    const bool edited = isEditedRecord(*this, row, column, true);
    if (edited) storeLyric(*this, row, column, &m_TextEditor.m_text.Bytes());
    if (!edited) return column;
    const TextStyle style = m_TextStyles.StyleOrDefault(c.GetColumnTextStyleIndex());
    const FontTextMetrics metrics(StaffTextFont(*this, row, style));
    const int h = metrics.height(" ");
    // The lines are counted after the working text was stored, so a line just added already widens
    // the band.
    platform::Rect band = LyricBand(*this, row, h, GetLyricLineCount(row));
    band.left -= 10, band.top -= 10, band.right += 10, band.bottom += 10;
    m_TextEditor.m_invalidRect = band;
    m_TextEditor.MeasureCaret(metrics);
    return column;
}

// Walks parts, pages, systems and staves on the walk row, leaving the edit row where it is. At
// each level 0 selects the first item and kSelectNext the following one until the answer is 0; the
// level is then deselected before the one above moves on.
void ScoreModel::LayoutAllTextRecords() {
    store::ScoreContext* ctx = current();
    if (!ctx) return;
    constexpr int row = store::kWalkRow;
    using store::kSelectNext;
    for (int p = store::SelectScorePart(*ctx, row, 0); p; p = store::SelectScorePart(*ctx, row, kSelectNext)) {
        for (int g = store::SelectPage(*ctx, row, 0); g; g = store::SelectPage(*ctx, row, kSelectNext)) {
            for (int s = store::SelectSystem(*ctx, row, 0); s; s = store::SelectSystem(*ctx, row, kSelectNext)) {
                for (int t = store::SelectStaff(*ctx, row, 0); t; t = store::SelectStaff(*ctx, row, kSelectNext)) {
                    const store::StaffBlockRef block = GetRowStaffBlock(row);
                    // Offsets are gathered before the first layout, so the walk over the block is
                    // finished when records begin to change. They stay valid only as long as
                    // LayoutTextRecord neither adds nor removes records.
                    std::vector<int> texts;
                    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(block, off))
                        if (store::loadTag(block.record(off)) == store::tagWord("text")) texts.push_back(off);
                    for (int off : texts) LayoutTextRecord(row, off);
                }
                store::DeselectStaff(*ctx, row);
            }
            store::DeselectSystem(*ctx, row);
        }
        store::DeselectPage(*ctx, row);
    }
    store::ResetRowToScore(*ctx, row);
}

}  // namespace model
