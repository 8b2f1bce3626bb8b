// The in-place editor of score texts and lyrics: a working copy of one text, a caret and a
// selection anchor inside one line, and twenty steps of its own undo and redo. It knows nothing
// of records or drawing; text widths come from the caller's metrics, the clipboard through an
// interface, so it runs headless. Bytes are the stored Windows-1252 bytes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "model/score_text.h"
#include "platform/geometry.h"
#include "platform/zoom_ratio.h"

namespace model {

// Widths and heights of byte strings in the edited text's font, in unzoomed page units.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual int width(std::string_view bytes) const = 0;
    virtual int height(std::string_view bytes) const = 0;
};

// The plain-text clipboard (bytes as stored).
class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    virtual void setText(const std::string& bytes) = 0;
    virtual bool hasText() const = 0;
    virtual std::string text() const = 0;
};

// The keys the editor handles.
enum class EditorKey { Back, Delete, Home, End, Left, Right, Z, Y, Other };

struct TextUndoEntry {
    int columnBefore = 0;
    int anchorBefore = -1;
    int columnAfter = 0;
    std::string text;
};

class CScoreTextEditor {
public:
    static constexpr int kHistory = 20;
    static constexpr int kFirstColumn = 2;  // after a line's code and style bytes
    // The longest working text: a staff block's sizes are 16-bit, and every text of the staff
    // shares its string area.
    static constexpr int kMaxTextBytes = 4000;

    // Opens an edit of `text` (null: one empty line). Shift held keeps a selection anchor.
    int BeginEdit(int packedPosition, int recordOffset, const char* text);
    bool IsActive() const { return m_recordOffset != -1; }
    void EndEdit() { m_recordOffset = -1; }

    int LineStart(int line = -1) const;
    int LineLength(int line = -1) const;
    void ClampCaret();

    // Nonzero when the text or the caret changed and the text must be redrawn.
    int OnKeyDown(EditorKey key);
    int OnChar(unsigned char c);
    // Sets the current lyric line's syllable end; the working bytes, or null when the text was
    // reduced to nothing.
    const std::string* ApplyLineEndCode(int code, bool trim, bool keep);

    int SetClickPoint(int x, int y, bool buttonDown);
    void SetClickOrigin(int dx, int dy) { m_clickOrigin = {dx, dy}; }
    int PlaceCaretAtClick(const TextMetrics& metrics, const platform::ZoomRatio* zoom);
    void MeasureCaret(const TextMetrics& metrics);
    // Where the caret stands in page units at the view's zoom (before scrolling).
    platform::Point CaretPoint(const platform::ZoomRatio* zoom) const;

    void CopySelection(TextClipboard& clipboard) const;
    void CutSelection(TextClipboard& clipboard);
    // Pastes the clipboard's text without the bytes 0-4 (line codes and old separators), line feeds
    // and returns kept. False, with nothing changed, when the text would grow past kMaxTextBytes.
    bool PasteText(const TextClipboard& clipboard);
    void DeleteSelection();
    bool HasSelection() const { return !GetSelectedText().empty(); }
    std::string GetSelectedText() const;

    void Undo();
    void Redo();
    void PushUndo(bool onlyIfChanged);
    void SaveUndoState();
    void ClearUndoHistory();
    int UndoCount() const { return m_undoCount; }
    int RedoCount() const { return m_redoCount; }

    // State the text tools and the view read and set.
    bool m_lyricMode = false;
    platform::Rect m_textRect{};
    platform::Rect m_invalidRect{};
    int m_recordOffset = -1;
    int m_packedPosition = 0;
    int m_line = 0;
    int m_column = 0;
    int m_caret = 0;
    int m_anchor = -1;
    int m_pendingLineEnd = 0;
    int m_caretX = 0;
    int m_caretHeight = 0;
    CScoreText m_text;

private:
    bool hasSelection() const { return m_anchor != -1 && m_anchor != m_caret; }
    void capturePending();
    void replaceSelection(const std::string* text, bool deleteSelection);
    std::string& bytes() { return m_text.MutableBytes(); }
    int styleAt(int s) const { return m_text.GetCodeStyle(s); }
    void setStyleAt(int s, int style);

    std::array<TextUndoEntry, kHistory> m_undo{};
    std::array<TextUndoEntry, kHistory> m_redo{};
    TextUndoEntry m_pending;
    int m_undoCount = 0, m_redoCount = 0;
    platform::Point m_clickPoint{};
    platform::Point m_clickOrigin{};
};

}  // namespace model
