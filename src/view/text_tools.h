// The Text and Lyric tools: a click places a new text or opens a text or lyric in the in-place
// editor, keys typed into a lyric move between notes and lines and set the syllable ends, and
// typed text reaches the editor as checked Windows-1252 bytes. Plain class over the model and the
// palette state; the view passes keys, characters and clicks in and redraws the editor's area.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "platform/geometry.h"
#include "platform/zoom_ratio.h"
#include "view/click_dispatch.h"

namespace model {
class ScoreModel;
class TextClipboard;
}  // namespace model

namespace view {

class PaletteManager;

// The keys the text tools act on; the editor's own keys among them go on to the editor.
enum class TextKey { Back, Delete, Home, End, Left, Right, Up, Down, Tab, Return, Escape, Z, Y, Other };

struct TextKeyPress {
    TextKey key = TextKey::Other;
    bool shift = false;
    bool ctrl = false;
};

// What typed text came to.
enum class TypedText { Stored, Ignored, Refused };

class TextTools {
public:
    TextTools(model::ScoreModel& model, PaletteManager& palette) : m_model(model), m_palette(palette) {}

    // The Text tool at the rectangle (page units on row 0's staff): kClickSystem when used, 0 when
    // an insertion failed or the mode has nothing to do.
    ClickResult TextToolClick(const platform::Rect& rect, const platform::ZoomRatio& zoom);
    // The Lyric tool at the point: kClickSystem in Insert and Change mode.
    ClickResult LyricToolClick(platform::Point p, const platform::ZoomRatio& zoom);

    // A key or a character typed into the open lyric: 1 when the lyric rules took it, 0 when the
    // editor is to have it.
    int TypeTextCharacter(const TextKeyPress& key);
    int TypeTextCharacter(unsigned char c);

    // Whether a text or lyric is open in the editor.
    bool IsEditing() const;
    // After a palette change: commits an open text the current tool no longer edits (any newly
    // chosen command; a text outside Text in Change mode; a lyric outside Lyric in Insert or
    // Change mode). True when it committed one.
    bool FinishEditOfOtherTool(bool commandChosen);
    // The whole handling of a key while a text is open: the tool's rules, then the editor, then
    // the layout. True when the text or caret changed (the editor's area is to be redrawn).
    bool KeyDown(const TextKeyPress& key);
    // Text as a keyboard or an input method gives it. A character Windows-1252 cannot hold makes
    // the whole text refused; `refused` then names it.
    TypedText TypeText(const QString& text, char32_t* refused = nullptr);

    // Copy, Cut and Paste inside the open text. Paste answers false (nothing changed) when the
    // clipboard's text is too long for the staff.
    void Copy(model::TextClipboard& clipboard);
    void Cut(model::TextClipboard& clipboard);
    bool Paste(const model::TextClipboard& clipboard);

    // The page area the editor asks to be redrawn (unzoomed page units).
    platform::Rect InvalidRect() const;

private:
    int command() const;
    void layout();
    // Lyric moves: the column list of row 0's staff and the editor's place in it.
    void storeWorking(int column, const std::string* text);
    void reopen(int column, bool atStart);
    void finish();
    void applyOn(int column, int code, bool trim, bool keep, int lineColumn = 2);
    int neighbour(int column, int step) const;

    model::ScoreModel& m_model;
    PaletteManager& m_palette;
};

}  // namespace view
