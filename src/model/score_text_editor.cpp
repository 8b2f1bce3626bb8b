/*
 * Edits one line of a working text in place. Typing, editing keys and pasting take the same path:
 * capturePending stores the state before the change, the bytes are changed, and PushUndo files the
 * stored state as one undo step. The caret is held twice, as a column in the line and as a byte
 * index in the text, and both must move together; the anchor is a byte index too, with -1 for
 * none. BeginEdit comes first, as it loads the text and places the caret. CaretPoint relies on the
 * width MeasureCaret last stored, so measuring has to follow a caret move.
 */
#include "model/score_text_editor.h"

#include <algorithm>
#include <cstdlib>

#include "platform/services.h"

namespace model {

namespace {
bool shiftDown() { return platform::keyboard().isDown(platform::ModifierKey::Shift); }
bool ctrlDown() { return platform::keyboard().isDown(platform::ModifierKey::Control); }
constexpr int kNibble = 0x0F;
}  // namespace

int CScoreTextEditor::LineStart(int line) const {
    if (line < 0) line = m_line;
    if (m_lyricMode) return m_text.GetLineStart(line);
    return line == 0 ? 0 : int(m_text.Bytes().size());
}

int CScoreTextEditor::LineLength(int line) const {
    if (line < 0) line = m_line;
    if (m_lyricMode) return m_text.GetLineLength(line);
    return int(m_text.Bytes().size());
}

void CScoreTextEditor::setStyleAt(int s, int style) {
    if (s >= 0 && s + 1 < int(bytes().size())) bytes()[s + 1] = char(style);
}

void CScoreTextEditor::ClampCaret() {
    if (m_lyricMode) {
        m_line = std::clamp(m_line, 0, CScoreText::kMaxLines - 1);
        if (m_text.GetLineCount() < m_line + 1) {
            const int style = CScoreText::DefaultStyle();
            // Only the missing lines: an existing empty line is not replaced.
            if (m_text.GetLineStart(m_line) >= int(m_text.Bytes().size())) m_text.SetLine(m_line, "", &style);
        }
        // A column out of range goes to the end of the line, not to the nearest bound. For a line
        // that starts at 3 and is 3 bytes long, column 0 becomes 3 and the caret 6.
        if (m_column < kFirstColumn || m_column > LineLength()) m_column = LineLength();
        m_caret = LineStart() + m_column;
    } else {
        m_line = 0;
        const int length = int(m_text.Bytes().size());
        if (m_column <= 0 || m_column > length) m_column = length;
        m_caret = m_column;
    }
}

int CScoreTextEditor::BeginEdit(int packedPosition, int recordOffset, const char* text) {
    m_text.SetText(text);
    ClampCaret();
    const int s = LineStart();
    int style = styleAt(s);
    if (m_lyricMode) {
        style = (CScoreText::DefaultStyle() & CScoreText::kAlignLeft) ? (style | CScoreText::kAlignLeft) : (style & kNibble);
        setStyleAt(s, style);
    }
    const int end = style & kNibble;
    // With left alignment on, a style of 0x1F leaves 15 in m_pendingLineEnd and becomes 0x1D.
    // ApplyLineEndCode can restore it as long as no handled key or typed character has cleared it.
    if (end == CScoreText::kExtender || end == CScoreText::kContinued) {
        // While the line is edited it ends its word; the extender comes back with the line end.
        m_pendingLineEnd = end;
        setStyleAt(s, (style & ~kNibble) | CScoreText::kEndsWord);
    } else {
        m_pendingLineEnd = 0;
    }
    // The anchor may stem from an earlier text, so it is held between this line's first character
    // and its end; -1 is left alone.
    if (m_anchor >= s + LineLength()) m_anchor = s + LineLength();
    if (m_anchor != -1 && m_anchor <= s + kFirstColumn) m_anchor = s + kFirstColumn;
    if (!shiftDown()) m_anchor = -1;
    m_packedPosition = packedPosition;
    m_recordOffset = recordOffset;
    // Older entries belong to another text and must not be undone into this one.
    ClearUndoHistory();
    return 1;
}

void CScoreTextEditor::capturePending() {
    m_pending.columnBefore = m_column;
    m_pending.anchorBefore = m_anchor;
    m_pending.text = m_text.Bytes();
}

void CScoreTextEditor::replaceSelection(const std::string* text, bool deleteSelection) {
    if (deleteSelection && hasSelection()) {
        const int low = std::min(m_anchor, m_caret), high = std::max(m_anchor, m_caret);
        bytes().erase(std::size_t(low), std::size_t(high - low));
        // With the caret at the upper end, column and caret both drop by the erased length: anchor
        // 3 and caret 6 leave the caret at 3 and the column three less. At the lower end they are
        // already right.
        if (m_caret == high) {
            m_column -= high - low;
            m_caret = low;
        }
    }
    m_anchor = -1;
    if (text && !text->empty()) {
        // Inserted as it is: what the clipboard holds was filtered by whoever put it there.
        bytes().insert(std::size_t(m_caret), *text);
        m_caret += int(text->size());
        m_column += int(text->size());
    }
}

int CScoreTextEditor::OnKeyDown(EditorKey key) {
    const bool shift = shiftDown();
    // Set before the key moves the caret, so the selection begins where the caret stood.
    if (shift && m_anchor == -1) m_anchor = m_caret;
    capturePending();
    // Taken before the edit. Delete uses it to stop short of the next line's code, just as Back
    // stops at the first column to spare the style byte.
    const int nextLine = m_lyricMode ? LineStart() + LineLength() : int(m_text.Bytes().size());
    switch (key) {
        case EditorKey::Back:
            if (hasSelection()) {
                replaceSelection(nullptr, true);
            } else if (m_column > kFirstColumn) {
                bytes().erase(std::size_t(m_caret - 1), 1);
                --m_caret, --m_column;
            }
            m_anchor = -1;
            break;
        case EditorKey::Delete:
            if (!hasSelection()) {
                if (m_caret < nextLine) bytes().erase(std::size_t(m_caret), 1);
            } else {
                replaceSelection(nullptr, true);
            }
            m_anchor = -1;
            break;
        case EditorKey::Home:
            m_column = kFirstColumn;
            m_caret = LineStart() + kFirstColumn;
            break;
        case EditorKey::End:
            m_caret = nextLine;
            m_column = LineLength();
            break;
        case EditorKey::Left:
            if (m_column > kFirstColumn) --m_column, --m_caret;
            break;
        case EditorKey::Right:
            if (m_column < LineLength()) ++m_column, ++m_caret;
            break;
        case EditorKey::Z:
        case EditorKey::Y:
            // Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo. They return at once because Undo and
            // Redo keep the lists themselves. Without Ctrl the key is an ordinary letter and
            // answers 0.
            if (ctrlDown()) {
                m_pendingLineEnd = 0;
                if (key == EditorKey::Z && !shift) Undo();
                else Redo();
                return 1;
            }
            [[fallthrough]];
        case EditorKey::Other:
            PushUndo(true);
            return 0;
    }
    // A handled key gives up the remembered line end, even if it only moves the caret.
    m_pendingLineEnd = 0;
    if (!shift) m_anchor = -1;
    PushUndo(true);
    return 1;
}

int CScoreTextEditor::OnChar(unsigned char c) {
    if (c < 32) return 0;
    // A full text still takes a character that replaces a selection, since that cannot make it
    // longer.
    if (int(bytes().size()) >= kMaxTextBytes && !hasSelection()) return 0;
    SaveUndoState();
    m_pendingLineEnd = 0;
    if (hasSelection()) replaceSelection(nullptr, true);
    m_anchor = -1;
    bytes().insert(bytes().begin() + m_caret, char(c));
    ++m_caret, ++m_column;
    PushUndo(false);
    return 1;
}

// With keep, codes 11, 12 and 15 leave the characters in place unless a line end is still pending;
// otherwise they erase the characters and set the new code. Code 13 with keep leaves a hyphen
// alone and turns any other code into 13, while without keep it changes only a hyphen. The
// branches that set clearPending to false let the remembered line end outlive the call.
const std::string* CScoreTextEditor::ApplyLineEndCode(int code, bool trim, bool keep) {
    const int s = LineStart();
    const int d = CScoreText::DefaultStyle();
    const int style = styleAt(s);
    const int low = style & kNibble;
    const int high = style & ~kNibble;
    auto setLow = [&](int nibble) { setStyleAt(s, high | nibble); };
    auto clearCharacters = [&] {
        const int length = LineLength();
        if (length > kFirstColumn) bytes().erase(std::size_t(s + kFirstColumn), std::size_t(length - kFirstColumn));
        m_column = kFirstColumn;
        m_caret = s + kFirstColumn;
    };
    bool clearPending = true;
    const bool extenderCode = code == CScoreText::kExtender || code == CScoreText::kUnderscore;
    if (code == 8 && keep) {
        if (low != CScoreText::kHyphen) setLow(CScoreText::kEndsWord);
        clearPending = false;
    } else if (code == CScoreText::kEndsWord) {
        if (keep) {
            if (low != CScoreText::kHyphen) setLow(CScoreText::kEndsWord);
        } else if (low == CScoreText::kHyphen) {
            setLow(CScoreText::kEndsWord);
        }
    } else if (code == CScoreText::kHyphen) {
        setLow(keep && low != CScoreText::kHyphen ? CScoreText::kEndsWord : CScoreText::kHyphen);
    } else if (extenderCode && keep && m_pendingLineEnd == 0) {
        if (low == CScoreText::kHyphen) setLow(CScoreText::kEndsWord);
        if (code == CScoreText::kUnderscore) setStyleAt(s, (styleAt(s) & ~kNibble) | CScoreText::kUnderscore);
    } else if (extenderCode) {
        setStyleAt(s, (d & ~kNibble) | code);
        clearCharacters();
    } else if (code == CScoreText::kContinued && keep && m_pendingLineEnd == 0) {
        if (low == CScoreText::kHyphen) setLow(CScoreText::kEndsWord);
    } else if (code == CScoreText::kContinued) {
        setStyleAt(s, CScoreText::kContinued | (d & CScoreText::kAlignLeft));
        clearCharacters();
    } else if (m_pendingLineEnd != 0) {
        // Nothing has cleared the line end that BeginEdit set aside, so it returns here: a pending
        // 15 turns syllable code 13 back into 15.
        setStyleAt(s, (d & ~kNibble) | m_pendingLineEnd);
        clearPending = false;
    } else {
        if (LineLength() <= kFirstColumn && (low == CScoreText::kEndsWord || low == CScoreText::kHyphen))
            setLow(CScoreText::kEndsWord);
        clearPending = false;
    }
    if (clearPending) m_pendingLineEnd = 0;
    if (trim) {
        m_text.TrimEmptyLines();
        const std::string& b = m_text.Bytes();
        // Trimming always leaves at least one line, so an emptied text shows up as a lone default
        // line. It is cleared, and null tells the caller that nothing remains.
        if (b.size() == 2 && b[0] == CScoreText::kLineCode && (b[1] & kNibble) == CScoreText::kEndsWord) {
            bytes().clear();
            return nullptr;
        }
    }
    return &m_text.Bytes();
}

// Has to run before PlaceCaretAtClick, while m_caret still holds the position a drag selects from.
// With Shift and an anchor already set, only the point is stored, so the selection keeps its
// origin.
int CScoreTextEditor::SetClickPoint(int x, int y, bool buttonDown) {
    m_clickPoint = {x, y};
    const bool shift = shiftDown();
    if (shift && m_anchor != -1) return 1;
    if (buttonDown) {
        if (!shift) m_anchor = -1;
    } else if (m_anchor == -1) {
        m_anchor = m_caret;  // a drag selects from where it began
    }
    return shift ? 1 : 0;
}

int CScoreTextEditor::PlaceCaretAtClick(const TextMetrics& metrics, const platform::ZoomRatio* zoom) {
    const platform::Point click = m_clickPoint;
    // The point is used up here, so a second call without a new click changes nothing; (0, 0)
    // stands for no click.
    m_clickPoint = {0, 0};
    if (click.x == 0 && click.y == 0) return 0;
    const int before = m_column;
    const platform::Rect& r = m_textRect;
    const int length = LineLength();
    if (click.x <= r.left || click.y < r.top || click.y > r.bottom) {
        m_column = kFirstColumn;
    } else if (click.x >= r.right) {
        m_column = length;
    } else {
        int dx = click.x - r.left;
        if (zoom) dx = zoom->Scale(dx);
        const std::string_view line = std::string_view(m_text.Bytes()).substr(std::size_t(LineStart()));
        const int codes = metrics.width(line.substr(0, kFirstColumn));
        auto w = [&](int k) { return metrics.width(line.substr(0, std::size_t(k))) - codes; };
        m_column = length > kFirstColumn ? length : kFirstColumn;
        // With characters 10 and 8 wide, a dx of 13 lies 3 past the second one's left edge and 5
        // before its right edge, which gives column 3; a dx of 15 gives column 4. Past the last
        // character the column stays at the line's end.
        for (int k = kFirstColumn + 1; k <= length; ++k) {
            const int right = w(k);
            if (dx < right) {
                // A click exactly on a character's middle goes before it.
                m_column = dx - w(k - 1) > right - dx ? k : k - 1;
                break;
            }
        }
    }
    m_caret = LineStart() + m_column;
    return m_column != before ? 1 : 0;
}

void CScoreTextEditor::MeasureCaret(const TextMetrics& metrics) {
    const std::string_view all(m_text.Bytes());
    const std::size_t start = std::size_t(std::clamp(LineStart(), 0, int(all.size())));
    const std::string_view prefix = all.substr(start, std::size_t(std::max(0, m_caret - int(start))));
    m_caretX = metrics.width(prefix) - metrics.width(prefix.substr(0, kFirstColumn));
    m_caretHeight = metrics.height(prefix);
    if (m_caretHeight <= 1) m_caretHeight = metrics.height(" ");
}

platform::Point CScoreTextEditor::CaretPoint(const platform::ZoomRatio* zoom) const {
    platform::Point p{m_textRect.left + m_clickOrigin.x, m_textRect.top + m_clickOrigin.y};
    if (zoom) p = zoom->ScalePoint(p.x, p.y);
    p.x += m_caretX;
    return p;
}

std::string CScoreTextEditor::GetSelectedText() const {
    if (m_anchor == -1) return {};
    const int low = std::min(m_anchor, m_caret), high = std::max(m_anchor, m_caret);
    const std::string& b = m_text.Bytes();
    if (low < 0 || high > int(b.size())) return {};
    return b.substr(std::size_t(low), std::size_t(high - low));
}

void CScoreTextEditor::CopySelection(TextClipboard& clipboard) const { clipboard.setText(GetSelectedText()); }

void CScoreTextEditor::DeleteSelection() {
    capturePending();
    replaceSelection(nullptr, true);
    m_anchor = -1;
    PushUndo(true);
}

// The copy comes first, as deleting drops the anchor that GetSelectedText needs.
void CScoreTextEditor::CutSelection(TextClipboard& clipboard) {
    CopySelection(clipboard);
    DeleteSelection();
}

bool CScoreTextEditor::PasteText(const TextClipboard& clipboard) {
    if (!clipboard.hasText()) return true;
    std::string text = clipboard.text();
    // Without the cast, bytes from 128 up would be negative where char is signed and would be
    // stripped as well.
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) <= CScoreText::kLineCode; });
    const std::size_t selected = hasSelection() ? std::size_t(std::abs(m_anchor - m_caret)) : 0;
    // The selection comes off before the limit is applied: 3990 bytes with 5 selected take 15
    // more, but not 16.
    if (bytes().size() - selected + text.size() > std::size_t(kMaxTextBytes)) return false;
    capturePending();
    replaceSelection(&text, true);
    PushUndo(true);
    return true;
}

void CScoreTextEditor::SaveUndoState() { capturePending(); }

void CScoreTextEditor::PushUndo(bool onlyIfChanged) {
    // Returning before the redo count is reset lets a mere caret move keep the redo steps.
    if (onlyIfChanged && m_pending.text == m_text.Bytes()) return;
    m_redoCount = 0;
    // A full list loses its oldest step: entries 1 to 19 move down and the new one takes index 19.
    if (m_undoCount == kHistory) {
        std::move(m_undo.begin() + 1, m_undo.end(), m_undo.begin());
        --m_undoCount;
    }
    m_pending.columnAfter = m_column;
    m_undo[std::size_t(m_undoCount++)] = m_pending;
}

void CScoreTextEditor::Undo() {
    if (m_undoCount == 0) return;
    TextUndoEntry entry = m_undo[std::size_t(--m_undoCount)];
    TextUndoEntry forRedo = entry;
    // The entry holds the text before the edit, so the current text takes its place for redo;
    // columns and anchor travel along unchanged.
    forRedo.text = m_text.Bytes();
    if (m_redoCount < kHistory) m_redo[std::size_t(m_redoCount++)] = std::move(forRedo);
    m_text = CScoreText(std::string_view(entry.text));
    m_column = entry.columnBefore;
    m_anchor = entry.anchorBefore;
    // Entries store a column but no line or byte index, so the caret is worked out again on the
    // current m_line.
    ClampCaret();
}

void CScoreTextEditor::Redo() {
    if (m_redoCount == 0) return;
    TextUndoEntry entry = m_redo[std::size_t(--m_redoCount)];
    TextUndoEntry forUndo = entry;
    forUndo.text = m_text.Bytes();
    // Stored directly, because PushUndo would discard the remaining redo steps.
    if (m_undoCount < kHistory) m_undo[std::size_t(m_undoCount++)] = std::move(forUndo);
    m_text = CScoreText(std::string_view(entry.text));
    m_column = entry.columnAfter;
    m_anchor = -1;
    ClampCaret();
}

void CScoreTextEditor::ClearUndoHistory() {
    m_undoCount = m_redoCount = 0;
    for (auto& e : m_undo) e = {};
    for (auto& e : m_redo) e = {};
    m_pending = {};
}

}  // namespace model
