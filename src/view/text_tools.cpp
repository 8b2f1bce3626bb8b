/*
 * Edits staff texts and lyric syllables through the model's single text editor. A click commits
 * the edit in progress, finds or inserts its target and opens it in an undo step that stays open
 * during typing. Keys arrive in KeyDown and characters in TypeText. In lyric mode both offer the
 * input to TypeTextCharacter first, which stores the syllable and moves on to another column or
 * verse; what it declines goes to the editor, followed by a new layout. Typing, Cut and Paste call
 * RestoreTextEditRow beforehand and stop when it fails.
 */
#include "view/text_tools.h"

#include <algorithm>
#include <vector>

#include "model/column_cursor.h"
#include "model/score_model.h"
#include "model/score_text.h"
#include "model/staff_metrics.h"
#include "model/text_cursor.h"
#include "model/text_layout.h"
#include "platform/text_encoding.h"
#include "store/column_records.h"
#include "store/midi_sync.h"
#include "store/score_levels.h"
#include "store/undo_history.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"

namespace view {

using namespace edit_mode;
using model::CScoreText;
using model::CScoreTextEditor;

namespace {

using store::kEditRow;
constexpr int kLeftIndent = 5;  // a left-aligned syllable starts this far left of its column
// Key codes ApplyLineEndCode reads as the end of a move to the left.
constexpr int kBackCode = 8, kLeftCode = 37;

}  // namespace

int TextTools::command() const { return m_palette.GetCurrentCommand(); }

bool TextTools::IsEditing() const { return m_model.m_TextEditor.IsActive(); }

// An edit belongs to the tool that opened it: lyrics to kLyric in Insert or Change, a text to
// kText in Change only, since inserting a text switches to Change at once. An edit that still
// belongs is left open, but choosing a command ends it in any case. The result tells whether the
// commit reported something, not whether the edit was foreign.
bool TextTools::FinishEditOfOtherTool(bool commandChosen) {
    const CScoreTextEditor& ed = m_model.m_TextEditor;
    if (!ed.IsActive()) return false;
    const int tool = ed.m_lyricMode ? kLyric : kText;
    const std::uint32_t modes = ed.m_lyricMode ? (kInsert | kChange) : kChange;
    const bool belongs = !commandChosen && m_palette.IsCommandPressedAndEnabled(tool) && (m_palette.EditMode() & modes);
    if (belongs) return false;
    return m_model.CommitTextEdit() != 0;
}

platform::Rect TextTools::InvalidRect() const { return m_model.m_TextEditor.m_invalidRect; }

// Needed after the editor itself has changed the text. Moves between lyric columns go through
// reopen, which does its own layout.
void TextTools::layout() {
    CScoreTextEditor& ed = m_model.m_TextEditor;
    if (!ed.IsActive()) return;
    if (ed.m_lyricMode) m_model.LayoutLyricColumn(kEditRow, ed.m_recordOffset);
    else m_model.LayoutTextRecord(kEditRow, ed.m_recordOffset);
}

// In Insert and Change a successful click leaves the undo step open, because the typing that
// follows is part of it. Only a failed insertion and the group deletion close the step here.
ClickResult TextTools::TextToolClick(const platform::Rect& rect, const platform::ZoomRatio&) {
    m_model.CommitTextEdit();
    CScoreTextEditor& ed = m_model.m_TextEditor;
    ed.m_lyricMode = false;
    const std::uint32_t mode = m_palette.EditMode() & kModeMask;
    const platform::Point p{rect.left, rect.top};
    model::CTextCursor c(&m_model, kEditRow, -1);
    if (mode == kInsert) {
        if (!m_model.BeginUndoStep(store::kStepStaff)) return kClickNothing;
        std::string text;
        const int style = CScoreText::DefaultStyle();
        CScoreText::InsertLineCode(text, 0, &style);
        // Grown by one unit on each side, so that a plain click still gives a box with some area.
        const platform::Rect box{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
        const int offset = c.Insert(box, text.c_str());
        // Without a record there is no edit to end the step later, so it is closed here and
        // dropped.
        if (offset < 0) {
            m_model.EndUndoStep(0);
            return kClickNothing;
        }
        if (m_palette.EditMode() & kShowHidden) c.SetHidden(1);
        // Saved before the switch to Change, because this is how a later click beside the texts,
        // or Escape or Return, knows to go back to Insert.
        m_model.m_textToolMode = m_palette.EditMode() & kModeMask;
        m_palette.SetEditMode(kInsert, kChange);
        m_palette.RefreshModeCursor(0);
        c.SetTextStyle(0);
        ed.m_column = 0;
        ed.BeginEdit(int(m_model.GetPackedCursorPosition(kEditRow)), offset, c.GetText());
        m_model.LayoutTextRecord(kEditRow, offset);
        if (store::ScoreContext* ctx = m_model.GetContext()) store::RebuildMeasureMidi(*ctx, kEditRow, offset);
        return kClickSystem;
    }
    if (mode == kChange) {
        const platform::Point b = c.ToBlockPoint(p.x, p.y);
        const int offset = c.FindAt(b.x, b.y, c.GetTag());
        if (offset < 0) {
            // A click beside the texts after an insertion means that text is finished, so the tool
            // returns to Insert, ready for the next one. Without the remembered Insert bit the
            // mode stays at Change.
            if (m_model.m_textToolMode & kInsert) {
                m_palette.SetEditMode(kModeMask, kInsert);
                m_palette.RefreshModeCursor(0);
                m_model.m_textToolMode = 0;
            }
            return kClickSystem;
        }
        if (!m_model.BeginUndoStep(store::kStepStaff)) return kClickNothing;
        ed.m_column = 0;
        ed.BeginEdit(int(m_model.GetPackedCursorPosition(kEditRow)), offset, c.GetText());
        m_model.LayoutTextRecord(kEditRow, offset);
        // The caret is found by measuring letters, so the metrics must come from the text's own
        // style; another font would put it between the wrong letters.
        const model::TextStyle style = m_model.m_TextStyles.StyleOrDefault(c.GetTextStyleIndex(true));
        const model::FontTextMetrics metrics(model::StaffTextFont(m_model, kEditRow, style));
        ed.SetClickPoint(p.x, p.y, true);
        ed.PlaceCaretAtClick(metrics, nullptr);
        ed.MeasureCaret(metrics);
        return kClickSystem;
    }
    if (mode == kDeleteByGroup) {
        if (!m_model.BeginUndoStep(store::kStepStaff)) return kClickNothing;
        const bool deleted = c.DeleteTextAt(p);
        if (deleted)
            if (store::ScoreContext* ctx = m_model.GetContext()) store::RebuildStaffMidi(*ctx, kEditRow);
        // The step is kept only when a text was really deleted, so a miss leaves nothing to undo.
        m_model.EndUndoStep(deleted ? 1 : 0);
        return deleted ? kClickSystem : kClickNothing;
    }
    return kClickNothing;
}

// Looks for the target in two passes. The first compares the click with the rectangle of each
// stored syllable line and yields column, verse and rectangle. If no line holds the point, the
// second takes the column at the point or, below the staff, the one above it. That pass yields no
// rectangle, so the caret is then not placed by the click.
ClickResult TextTools::LyricToolClick(platform::Point p, const platform::ZoomRatio&) {
    m_model.CommitTextEdit();
    CScoreTextEditor& ed = m_model.m_TextEditor;
    m_model.m_lyricStyle = 1;
    ed.m_lyricMode = true;
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    const std::vector<int> columns = model::StaffLyricColumns(m_model, kEditRow);
    const int n = m_model.GetLyricLineCount(kEditRow);
    int found = -1, line = 0;
    platform::Rect lineRect{};
    int blockTop = 0, h = 0;
    bool styled = false;
    for (int column : columns) {
        model::CColumnCursor c(&m_model, kEditRow, column);
        const char* stored = c.GetColumnText();
        if (!stored) continue;
        // The first column with a lyric decides the style that storeWorking gives to syllables
        // from now on, with a negative index raised to 0. A staff without lyrics keeps style 1.
        if (!styled) {
            m_model.m_lyricStyle = std::uint16_t(std::max(0, c.GetColumnTextStyleIndex()));
            styled = true;
        }
        const model::TextStyle style = m_model.m_TextStyles.StyleOrDefault(c.GetColumnTextStyleIndex());
        const model::FontTextMetrics metrics(model::StaffTextFont(m_model, kEditRow, style));
        h = metrics.height(" ");
        blockTop = model::LyricBlockTop(m_model, kEditRow, h, n);
        const store::ShortRect box = store::ColumnRec(c.ColumnRecord()).box();
        const int left = box.left + m.left, right = box.right + m.left;
        const CScoreText text(stored);
        for (int i = 0; i < text.GetLineCount(); ++i) {
            // The added space widens the target, so that even a line without letters can be hit.
            const int w = metrics.width(text.GetLine(i) + ' ');
            // Lines that are not left-aligned are centred on the column: edges at 100 and 120 with
            // a width of 30 give x = (100 + 120 - 30) / 2 = 95.
            const int x = (text.GetLineStyle(i) & CScoreText::kAlignLeft) ? left - kLeftIndent : (left + right - w) / 2;
            const platform::Rect lr{x, blockTop + i * h, x + w, blockTop + (i + 1) * h};
            // Right and bottom are excluded, so a point on the border of two verses belongs to the
            // lower one only.
            if (p.x >= lr.left && p.x < lr.right && p.y >= lr.top && p.y < lr.bottom) {
                found = column, line = i, lineRect = lr;
                break;
            }
        }
        if (found >= 0) break;
    }
    if (found < 0) {
        model::CColumnCursor c(&m_model, kEditRow, -1);
        const platform::Point b = c.ToBlockPoint(p.x, p.y);
        found = c.FindColumnAtPoint(b.x, b.y);
        // Below the staff the note above the click takes the syllable of the verse clicked.
        platform::Rect staff;
        m_model.GetStaffRect(kEditRow, &staff);
        if (found < 0 && p.y > staff.bottom) {
            // The loop runs on after a match, so where column boxes overlap the last one takes the
            // syllable.
            for (int column : columns) {
                const store::ShortRect box = store::ColumnRec(m_model.GetRowStaffBlock(kEditRow).record(column)).box();
                if (p.x >= box.left + m.left && p.x <= box.right + m.left) found = column;
            }
            if (found >= 0 && h > 0 && p.y >= blockTop) line = std::min({(p.y - blockTop) / h, n, CScoreText::kMaxLines - 1});
        }
    }
    const std::uint32_t mode = m_palette.EditMode() & kModeMask;
    if (mode == kInsert || mode == kChange) {
        // The column is tested first, so a click that finds none opens no undo step.
        if (found >= 0 && m_model.BeginUndoStep(store::kStepStaff)) {
            model::CColumnCursor c(&m_model, kEditRow, found);
            ed.m_line = line;
            ed.m_column = 0;
            ed.BeginEdit(int(m_model.GetPackedCursorPosition(kEditRow)), found, c.GetColumnText());
            // Only a hit on a stored line has filled this rectangle; otherwise there are no
            // letters to place the caret between.
            if (lineRect.right > lineRect.left) {
                ed.m_textRect = lineRect;
                const model::TextStyle style = m_model.m_TextStyles.StyleOrDefault(m_model.m_lyricStyle);
                const model::FontTextMetrics metrics(model::StaffTextFont(m_model, kEditRow, style));
                ed.SetClickPoint(p.x, p.y, true);
                ed.PlaceCaretAtClick(metrics, nullptr);
            }
            m_model.LayoutLyricColumn(kEditRow, found);
        }
        return kClickSystem;
    }
    if (mode == kDeleteByGroup && found >= 0) {
        model::CColumnCursor c(&m_model, kEditRow, found);
        if (!c.GetColumnText()) return kClickNothing;
        if (!m_model.BeginUndoStep(store::kStepStaff)) return kClickNothing;
        // The column loses its whole lyric, every verse of it, whichever line was clicked. The
        // syllables are relinked inside the same undo step, so that both changes go back together.
        c.SetColumnText(nullptr);
        m_model.RelinkLyricSyllables(kEditRow);
        m_model.EndUndoStep(1);
        if (store::ScoreContext* ctx = m_model.GetContext()) store::RebuildMeasureMidi(*ctx, kEditRow, found);
        return kClickSystem;
    }
    return kClickNothing;
}

// --- lyric moves ---

int TextTools::neighbour(int column, int step) const {
    const std::vector<int> columns = model::StaffLyricColumns(m_model, kEditRow);
    const auto it = std::find(columns.begin(), columns.end(), column);
    if (it == columns.end()) return -1;
    // With columns at 40, 90 and 130, one step back from 40 gives 40 again and one step on from
    // 130 gives -1. Callers that need a real previous column must therefore compare the result
    // with the one they started from.
    const auto at = it - columns.begin() + step;
    if (at < 0) return step < 0 ? column : -1;  // the first column is its own previous one
    return at < std::ssize(columns) ? columns[std::size_t(at)] : -1;
}

// Null removes the lyric and leaves the style alone; a text also takes the current lyric style.
// Only the record changes, so the editor shows it after the next reopen.
void TextTools::storeWorking(int column, const std::string* text) {
    model::CColumnCursor c(&m_model, kEditRow, column);
    if (!c.ColumnRecord()) return;
    c.SetColumnText(text ? text->c_str() : nullptr);
    if (text) c.SetColumnTextStyle(m_model.m_lyricStyle);
}

// Loads the stored lyric of a column into the editor and lays it out. Typing not yet stored is
// lost, so callers store it first. The verse in m_line is kept, which is why a move along the
// staff stays in the same verse.
void TextTools::reopen(int column, bool atStart) {
    CScoreTextEditor& ed = m_model.m_TextEditor;
    model::CColumnCursor c(&m_model, kEditRow, column);
    ed.m_column = atStart ? CScoreTextEditor::kFirstColumn : 0;
    ed.BeginEdit(int(m_model.GetPackedCursorPosition(kEditRow)), column, c.GetColumnText());
    if (atStart) {
        // Set again so that the caret does not depend on what BeginEdit left there; the clamp
        // covers a line that is too short for it.
        ed.m_column = CScoreTextEditor::kFirstColumn;
        ed.ClampCaret();
    }
    m_model.LayoutLyricColumn(kEditRow, column);
}

// Stores the typing of the open column with no line-end code of its own. It must run before the
// editor is loaded with another text or the record is read back.
void TextTools::finish() {
    CScoreTextEditor& ed = m_model.m_TextEditor;
    storeWorking(ed.m_recordOffset, ed.ApplyLineEndCode(0, true, false));
}

// Puts a line-end code on any column. ApplyLineEndCode works on the text in the editor, so another
// column is opened first, which drops unsaved typing: the callers store the current column
// beforehand. The editor stays on this column afterwards.
void TextTools::applyOn(int column, int code, bool trim, bool keep, int lineColumn) {
    CScoreTextEditor& ed = m_model.m_TextEditor;
    if (ed.m_recordOffset != column) reopen(column, lineColumn == CScoreTextEditor::kFirstColumn);
    storeWorking(column, ed.ApplyLineEndCode(code, trim, keep));
}

// Handles the keys that leave the syllable or change whole verses. A result of 0 hands the key
// back, and KeyDown then lets the editor move or delete within the syllable. The caret position
// and starting column are read up front, because finish and reopen change the editor's state.
int TextTools::TypeTextCharacter(const TextKeyPress& key) {
    CScoreTextEditor& ed = m_model.m_TextEditor;
    if (!ed.IsActive() || !ed.m_lyricMode || !m_model.RestoreTextEditRow()) return 0;
    if (ed.HasSelection()) return 0;
    const int start = ed.m_recordOffset;
    const int n = m_model.GetLyricLineCount(kEditRow);
    const bool atStart = ed.m_column <= CScoreTextEditor::kFirstColumn;
    const bool atEnd = ed.m_column >= ed.LineLength();
    // Without a neighbour the starting column is opened again, so editing goes on at the end of
    // the staff.
    auto goTo = [&](int column) { reopen(column >= 0 ? column : start, true); };
    // Every column of the staff rewritten by `edit` (its lyric as a CScoreText), then the
    // starting column reopened.
    auto everyColumn = [&](auto edit) {
        // The open syllable must be in its record before the loop reads the records, or the edit
        // would work on its old text.
        finish();
        for (int column : model::StaffLyricColumns(m_model, kEditRow)) {
            model::CColumnCursor c(&m_model, kEditRow, column);
            if (!c.GetColumnText()) continue;
            CScoreText text(c.GetColumnText());
            edit(text);
            const std::string& b = text.Bytes();
            // Two bytes whose second ends in kEndsWord hold neither letters nor a join to another
            // syllable, so the lyric is removed altogether. With another line-end code such a line
            // is kept.
            const bool empty = b.size() == 2 && (b[1] & 0x0F) == CScoreText::kEndsWord;
            storeWorking(column, empty || b.empty() ? nullptr : &b);
        }
        reopen(start, true);
    };
    switch (key.key) {
        case TextKey::Back:
            if (key.shift) {
                const int removed = ed.m_line == 0 ? 0 : ed.m_line - 1;
                everyColumn([&](CScoreText& t) {
                    if (removed >= t.GetLineCount()) return;
                    t.DeleteLine(removed);
                    for (int k = removed; k < t.GetLineCount(); ++k) t.SetLineStyle(k, CScoreText::DefaultStyle());
                });
                ed.m_line = removed;
                // everyColumn has already reopened the column, but with the old verse number.
                reopen(start, true);
                return 1;
            }
            // Within a syllable Back is left to the editor. At its start it goes on as a move to
            // the left.
            if (!atStart) return 0;
            [[fallthrough]];
        case TextKey::Left: {
            if (key.key == TextKey::Left && (key.shift || !atStart)) return 0;
            storeWorking(start, ed.ApplyLineEndCode(key.key == TextKey::Back ? kBackCode : kLeftCode, true, true));
            const int previous = neighbour(start, -1);
            reopen(previous >= 0 ? previous : start, false);
            // Back, unlike Left, also ends the word at the syllable it arrives on, in place of
            // whatever joined that syllable to the one just left.
            if (key.key == TextKey::Back) storeWorking(ed.m_recordOffset, ed.ApplyLineEndCode(CScoreText::kEndsWord, false, false));
            return 1;
        }
        case TextKey::Tab: {
            ed.m_anchor = -1;
            finish();
            // Shift+Tab in the first column gets that same column back, so the caret just goes to
            // its start.
            const int to = neighbour(start, key.shift ? -1 : 1);
            goTo(to);
            return 1;
        }
        case TextKey::Return:
            if (key.shift) {
                // The staff already has as many verses as a text can hold.
                if (n >= CScoreText::kMaxLines) return 0;
                const int line = ed.m_line;
                const int style = CScoreText::DefaultStyle();
                everyColumn([&](CScoreText& t) {
                    // Below the last line the new line is added, not inserted before a new one.
                    if (line + 1 < t.GetLineCount()) t.InsertLine(line + 1, true, style);
                    else if (line + 1 == t.GetLineCount()) t.SetLine(line + 1, "", &style);
                });
                return 1;
            }
            finish();
            // Ctrl+Return opens an empty line at the caret's verse in this column only, pushing
            // its later verses down, and the caret follows its text to the next line. Shift+Return
            // does its insertion on every column with a lyric.
            if (key.ctrl) {
                model::CColumnCursor c(&m_model, kEditRow, start);
                CScoreText t(c.GetColumnText());
                if (ed.m_line < t.GetLineCount()) t.InsertLine(ed.m_line, true, CScoreText::DefaultStyle());
                storeWorking(start, &t.Bytes());
                ed.m_line = std::min(ed.m_line + 1, CScoreText::kMaxLines - 1);
                reopen(start, true);
                return 1;
            }
            ed.m_line = std::min(ed.m_line + 1, CScoreText::kMaxLines - 1);
            {
                // Plain Return continues with the next verse at the first lyric column of the
                // staff.
                const std::vector<int> columns = model::StaffLyricColumns(m_model, kEditRow);
                goTo(columns.empty() ? -1 : columns.front());
            }
            return 1;
        case TextKey::Escape:
            m_model.LayoutLyricColumn(kEditRow, start);
            return m_model.CommitTextEdit();
        case TextKey::Up:
        case TextKey::Down:
            if (key.shift) return 0;
            finish();
            if (key.key == TextKey::Up && ed.m_line > 0) --ed.m_line;
            // Down stops at the last existing verse, n - 1; Return is the key that goes beyond it.
            if (key.key == TextKey::Down && ed.m_line < n - 1) ++ed.m_line;
            reopen(start, true);
            return 1;
        case TextKey::Delete:
            if (key.shift) return 0;
            if (key.ctrl) {
                finish();
                model::CColumnCursor c(&m_model, kEditRow, start);
                if (c.GetColumnText()) {
                    CScoreText t(c.GetColumnText());
                    // Only this column loses the verse, and its later verses move up by one. If
                    // nothing is left, null is stored so that the column has no lyric at all.
                    t.DeleteLine(ed.m_line);
                    t.TrimEmptyLines();
                    storeWorking(start, t.Bytes().empty() ? nullptr : &t.Bytes());
                }
                reopen(start, true);
                return 1;
            }
            // At the end of a syllable Delete parts it from the next one, ending the word on both
            // sides as a space does. Elsewhere the editor deletes a letter.
            if (!atEnd) return 0;
            storeWorking(start, ed.ApplyLineEndCode(CScoreText::kEndsWord, false, false));
            finish();
            if (const int next = neighbour(start, 1); next >= 0) applyOn(next, CScoreText::kEndsWord, false, true);
            else reopen(start, true);
            return 1;
        case TextKey::Right:
            if (key.shift || !atEnd) return 0;
            finish();
            goTo(neighbour(start, 1));
            return 1;
        default: return 0;
    }
}

// Space, hyphen and underscore act as commands that end a syllable and link it to its neighbours.
// Other characters return 0, and TypeText passes them to the editor. The next column is looked up
// before anything is stored.
int TextTools::TypeTextCharacter(unsigned char ch) {
    CScoreTextEditor& ed = m_model.m_TextEditor;
    if (!ed.IsActive() || !ed.m_lyricMode || !m_model.RestoreTextEditRow()) return 0;
    if (!(m_palette.EditMode() & (kInsert | kChange))) return 0;
    const int start = ed.m_recordOffset;
    // Letters begin at kFirstColumn, so a line no longer than that is empty.
    const bool hasCharacters = ed.LineLength() > CScoreTextEditor::kFirstColumn;
    const int next = neighbour(start, 1);
    auto goTo = [&](int column) { reopen(column >= 0 ? column : start, true); };
    switch (ch) {
        case ' ':
            storeWorking(start, ed.ApplyLineEndCode(CScoreText::kEndsWord, false, false));
            finish();
            if (next >= 0) applyOn(next, CScoreText::kEndsWord, false, true);
            else reopen(start, true);
            return 1;
        case '-':
            // After letters the hyphen joins this syllable to the next and opens that one. On an
            // empty syllable it carries the previous one on across this column: both get
            // kContinued and the caret moves to the next.
            if (hasCharacters) {
                storeWorking(start, ed.ApplyLineEndCode(CScoreText::kHyphen, false, false));
                if (next >= 0) applyOn(next, CScoreText::kHyphen, false, true);
                else reopen(start, true);
            } else {
                const int previous = neighbour(start, -1);
                // The first column comes back as its own predecessor and has nothing before it to
                // continue.
                if (previous >= 0 && previous != start) {
                    finish();
                    applyOn(previous, CScoreText::kContinued, false, true);
                }
                applyOn(start, CScoreText::kContinued, true, false);
                goTo(next);
            }
            return 1;
        case '_': {
            // The syllable and the note that carries its extender.
            int syllable = start, carrier = next;
            // The same pair results from either side. With columns 40 and 90, an underscore after
            // letters in 40 gives syllable 40 and carrier 90, and so does one typed in an empty
            // 90.
            if (!hasCharacters) {
                syllable = neighbour(start, -1);
                carrier = start;
                if (syllable == start) syllable = -1;
            }
            // No note follows to carry an extender, so the underscore is stored with the syllable
            // itself and the caret stays in this column.
            if (hasCharacters && next < 0) {
                storeWorking(start, ed.ApplyLineEndCode(CScoreText::kUnderscore, false, true));
                return 1;
            }
            if (syllable >= 0) {
                finish();
                applyOn(syllable, CScoreText::kExtender, false, true);
            }
            applyOn(carrier, CScoreText::kExtender, true, false);
            // The caret goes past the carrier, so a further underscore on an empty column
            // lengthens the extender by one note.
            goTo(neighbour(carrier, 1));
            return 1;
        }
        default: return 0;
    }
}

// --- the view's typing ---

namespace {

// Keys without a counterpart in the editor, such as Tab or Up, become Other.
model::EditorKey editorKey(TextKey key) {
    switch (key) {
        case TextKey::Back: return model::EditorKey::Back;
        case TextKey::Delete: return model::EditorKey::Delete;
        case TextKey::Home: return model::EditorKey::Home;
        case TextKey::End: return model::EditorKey::End;
        case TextKey::Left: return model::EditorKey::Left;
        case TextKey::Right: return model::EditorKey::Right;
        case TextKey::Z: return model::EditorKey::Z;
        case TextKey::Y: return model::EditorKey::Y;
        default: return model::EditorKey::Other;
    }
}

}  // namespace

// In lyric mode the syllable commands get the key first and the editor only what they decline. In
// a text just Escape and Return are taken here, and both end the edit.
bool TextTools::KeyDown(const TextKeyPress& key) {
    CScoreTextEditor& ed = m_model.m_TextEditor;
    if (!ed.IsActive() || !m_model.RestoreTextEditRow()) return false;
    if (ed.m_lyricMode) {
        if (TypeTextCharacter(key)) return true;
    } else if (key.key == TextKey::Escape || key.key == TextKey::Return) {
        if (m_model.CommitTextEdit()) {
            // A text that began as an insertion returns the tool to Insert; one opened in Change
            // leaves the mode alone.
            if (m_model.m_textToolMode & kInsert) {
                m_palette.SetEditMode(kModeMask, kInsert);
                m_palette.RefreshModeCursor(0);
            }
            m_model.m_textToolMode = 0;
            return true;
        }
    }
    // Asked again, because the steps above can have ended the edit without returning.
    if (!ed.IsActive() || !ed.OnKeyDown(editorKey(key.key))) return false;
    layout();
    return true;
}

// The whole string is converted before any of it is typed, so one character outside code page 1252
// refuses all of it and leaves the text unchanged. Stored means that at least one character was
// taken.
TypedText TextTools::TypeText(const QString& text, char32_t* refused) {
    CScoreTextEditor& ed = m_model.m_TextEditor;
    if (!ed.IsActive() || text.isEmpty() || !m_model.RestoreTextEditRow()) return TypedText::Ignored;
    const std::optional<std::string> bytes = platform::qStringToCp1252Checked(text, refused);
    if (!bytes) return TypedText::Refused;
    bool changed = false;
    for (const char b : *bytes) {
        const auto c = static_cast<unsigned char>(b);
        if (c < 32 || c == 127) continue;  // control characters come as keys
        // A command can open another column in the middle of the string: "la-la" puts "la" in this
        // column, joins it, and the second "la" lands in the next.
        if (ed.m_lyricMode && TypeTextCharacter(c)) {
            changed = true;
            continue;
        }
        if (ed.IsActive() && ed.OnChar(c)) {
            layout();
            changed = true;
        }
    }
    return changed ? TypedText::Stored : TypedText::Ignored;
}

void TextTools::Copy(model::TextClipboard& clipboard) {
    if (IsEditing()) m_model.m_TextEditor.CopySelection(clipboard);
}

void TextTools::Cut(model::TextClipboard& clipboard) {
    if (!IsEditing() || !m_model.RestoreTextEditRow()) return;
    m_model.m_TextEditor.CutSelection(clipboard);
    layout();
}

// False only when the editor turns the clipboard text down. With no edit to paste into the result
// is true, so the caller has no refusal to report.
bool TextTools::Paste(const model::TextClipboard& clipboard) {
    if (!IsEditing() || !m_model.RestoreTextEditRow()) return true;
    if (!m_model.m_TextEditor.PasteText(clipboard)) return false;
    layout();
    return true;
}

}  // namespace view
