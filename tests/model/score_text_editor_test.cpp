// The in-place text editor: caret and selection inside a line, its own twenty-step undo, clicks
// placed between characters, and the syllable ends of lyric lines.
#include <gtest/gtest.h>

#include "model/score_text_editor.h"
#include "support/fakes.h"

namespace model {
namespace {

// Every byte 10 units wide, 12 high.
class FixedMetrics : public TextMetrics {
public:
    // A fixed width per byte lets caret and click positions be worked out by hand: a boundary
    // after n characters lies 10 * n from the left edge of the text.
    int width(std::string_view b) const override { return int(b.size()) * 10; }
    int height(std::string_view b) const override { return b.empty() ? 0 : 12; }
};

class MemoryClipboard : public TextClipboard {
public:
    // Only setText marks the clipboard as filled; assigning held directly leaves has as it was.
    void setText(const std::string& b) override { held = b, has = true; }
    bool hasText() const override { return has; }
    std::string text() const override { return held; }
    std::string held;
    bool has = false;
};

// A line starts with byte 4 and a style byte, so its text begins at column 2 and each column in
// these tests counts those two bytes.
std::string line(const char* text, int style = 13) { return std::string{char(4), char(style)} + text; }

// The member order matters: scoped is built from keys, so keys must be constructed first and
// destroyed last. The shift and control flags stay set until a test clears them.
struct Editor {
    Editor() : scoped(keys) {}
    testing_support::FakeKeyboard keys;
    platform::ScopedKeyboard scoped;
    CScoreTextEditor e;
    std::string text() const { return e.m_text.Bytes(); }
    void type(const char* s) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        for (; *s; ++s) e.OnChar(static_cast<unsigned char>(*s));
    }
};

TEST(ScoreTextEditor, CaretStaysAfterTheLineCodes) {
    Editor ed;
    ed.e.BeginEdit(0, 10, line("abc").c_str());
    EXPECT_TRUE(ed.e.IsActive());
    EXPECT_EQ(ed.e.m_column, 5) << "opens at the end of the text";
    ed.e.OnKeyDown(EditorKey::Home);
    // Home already stands at column 2, behind the two line codes, and Left must not go into them.
    ed.e.OnKeyDown(EditorKey::Left);
    EXPECT_EQ(ed.e.m_column, 2);
    ed.e.OnKeyDown(EditorKey::Back);
    EXPECT_EQ(ed.text(), line("abc")) << "back at column 2 deletes nothing";
    ed.e.OnKeyDown(EditorKey::Delete);
    EXPECT_EQ(ed.text(), line("bc"));
    EXPECT_EQ(ed.e.OnKeyDown(EditorKey::Z), 0) << "Z without Ctrl is not a key of the editor";
    EXPECT_EQ(ed.e.OnChar(10), 0);
}

TEST(ScoreTextEditor, TypingReplacesASelectionAndUndoRestoresIt) {
    Editor ed;
    ed.e.BeginEdit(0, 10, line("hello").c_str());
    // "hello" fills columns 2 to 7. Two steps left with Shift held move the caret to 5 and leave
    // the anchor at 7, which selects "lo".
    ed.keys.shift = true;
    ed.e.OnKeyDown(EditorKey::Left);
    ed.e.OnKeyDown(EditorKey::Left);
    ed.keys.shift = false;
    EXPECT_EQ(ed.e.GetSelectedText(), "lo");
    ed.type("p");
    EXPECT_EQ(ed.text(), line("help"));
    ed.keys.control = true;
    ed.e.OnKeyDown(EditorKey::Z);
    // Removing "lo" and inserting "p" form one step, so a single undo brings back both the text
    // and the selection.
    EXPECT_EQ(ed.text(), line("hello"));
    EXPECT_EQ(ed.e.m_column, 5);
    EXPECT_EQ(ed.e.m_anchor, 7);
    ed.e.OnKeyDown(EditorKey::Y);
    EXPECT_EQ(ed.text(), line("help"));
    ed.keys.shift = true;
    ed.e.OnKeyDown(EditorKey::Z);  // Ctrl+Shift+Z redoes: nothing left to redo
    EXPECT_EQ(ed.text(), line("help"));
}

TEST(ScoreTextEditor, TwentyStepsOfUndoAndRedoEmptiedByAChange) {
    Editor ed;
    ed.e.BeginEdit(0, 10, nullptr);
    ed.type("abcdefghijklmnopqrstu");  // 21 changes
    EXPECT_EQ(ed.e.UndoCount(), 20);
    ed.keys.control = true;
    // Only 20 of the 21 changes are kept, so 25 undos stop after 20 and leave "a"; two redos then
    // give "abc".
    for (int i = 0; i < 25; ++i) ed.e.OnKeyDown(EditorKey::Z);
    EXPECT_EQ(ed.text(), line("a")) << "the first change fell out of the history";
    EXPECT_EQ(ed.e.UndoCount(), 0);
    ed.e.OnKeyDown(EditorKey::Y);
    ed.e.OnKeyDown(EditorKey::Y);
    EXPECT_EQ(ed.text(), line("abc"));
    ed.keys.control = false;
    ed.type("x");
    // The 18 steps still waiting to be redone are dropped as soon as a new character is typed.
    EXPECT_EQ(ed.e.RedoCount(), 0);
    const int undos = ed.e.UndoCount();
    ed.e.OnKeyDown(EditorKey::End);  // nothing changes: no step
    EXPECT_EQ(ed.e.UndoCount(), undos);
}

TEST(ScoreTextEditor, ClicksGoToTheNearestCharacterBoundary) {
    Editor ed;
    ed.e.BeginEdit(0, 10, line("abcd").c_str());
    ed.e.m_textRect = {100, 50, 140, 62};
    FixedMetrics m;
    struct Case {
        // A click exactly on a character's middle goes to its left boundary, so 115 gives column 3
        // and 116 gives 4. Clicks left or right of the text go to the nearer end. Above or below
        // it the caret goes to column 2 whatever x is: 120 would otherwise give 4.
        int x, y, column;
    };
    // Characters are 10 wide: 'b' spans 110..120, its middle is 115.
    const Case cases[] = {{90, 55, 2}, {100, 55, 2}, {114, 55, 3}, {115, 55, 3}, {116, 55, 4},
                          {139, 55, 6}, {150, 55, 6}, {120, 40, 2}, {120, 70, 2}};
    for (const Case& c : cases) {
        ed.e.m_column = 4;
        ed.e.SetClickPoint(c.x, c.y, true);
        ed.e.PlaceCaretAtClick(m, nullptr);
        EXPECT_EQ(ed.e.m_column, c.column) << c.x << "," << c.y;
    }
    ed.e.m_column = 4, ed.e.m_caret = 4;
    ed.e.MeasureCaret(m);
    // Only the two characters ahead of column 4 are measured, not the line codes: (4 - 2) * 10 =
    // 20.
    EXPECT_EQ(ed.e.m_caretX, 20);
    EXPECT_EQ(ed.e.m_caretHeight, 12);
    // Placing the caret uses up the click, so a second call without a new SetClickPoint does
    // nothing.
    EXPECT_EQ(ed.e.PlaceCaretAtClick(m, nullptr), 0) << "no pending click";
}

TEST(ScoreTextEditor, ClipboardCopiesCutsAndPastesBytesAsTheyAre) {
    Editor ed;
    MemoryClipboard clip;
    ed.e.BeginEdit(0, 10, line("one two").c_str());
    ed.keys.shift = true;
    for (int i = 0; i < 3; ++i) ed.e.OnKeyDown(EditorKey::Left);
    ed.keys.shift = false;
    ed.e.CutSelection(clip);
    EXPECT_EQ(clip.held, "two");
    EXPECT_EQ(ed.text(), line("one "));
    // The earlier cut has already marked the clipboard as filled. The pasted line feed is kept,
    // although OnChar refuses the same byte when typed, and the whole paste is undone in one step.
    clip.held = "a\nb";
    ed.e.PasteText(clip);
    EXPECT_EQ(ed.text(), line("one a\nb"));
    ed.keys.control = true;
    ed.e.OnKeyDown(EditorKey::Z);
    EXPECT_EQ(ed.text(), line("one "));
}

TEST(ScoreTextEditor, LyricLinesKeepTheirExtenderWhileEdited) {
    Editor ed;
    ed.e.m_lyricMode = true;
    ed.e.m_line = 1;
    const std::string two = line("Hal", 14) + line("le", 15);
    ed.e.BeginEdit(0, 10, two.c_str());
    EXPECT_EQ(ed.e.m_text.GetLineStyle(1), 13) << "shown ending its word while edited";
    EXPECT_EQ(ed.e.m_column, 4);
    // Code 0 asks for no particular ending and brings back the 15 that BeginEdit replaced with 13;
    // a code such as 14 is stored as given.
    ed.e.ApplyLineEndCode(0, false, false);
    EXPECT_EQ(ed.e.m_text.GetLineStyle(1), 15) << "a plain end restores the extender";
    ed.e.ApplyLineEndCode(14, false, false);
    EXPECT_EQ(ed.e.m_text.GetLineStyle(1), 14);

    Editor empty;
    empty.e.m_lyricMode = true;
    empty.e.BeginEdit(0, 10, line("").c_str());
    // Ending an empty lyric line returns null and removes its two line codes as well, so no bytes
    // are left.
    EXPECT_EQ(empty.e.ApplyLineEndCode(13, true, false), nullptr);
    EXPECT_TRUE(empty.text().empty());
}

}  // namespace
}  // namespace model
