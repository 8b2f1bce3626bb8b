// The Text and Lyric tools over a score built in the test: a click places or opens a text, typed
// characters reach the score as Windows-1252 bytes (or are refused whole), a lyric's keys move
// between notes and set the syllable ends, and one edit is one undo step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/score_document.h"
#include "model/column_cursor.h"
#include "model/draw/draw_hooks.h"
#include "model/draw/edited_text.h"
#include "model/draw/lyrics.h"
#include "model/recording_painter.h"
#include "model/score_model.h"
#include "model/score_text.h"
#include "model/text_cursor.h"
#include "model/text_layout.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"
#include "support/fakes.h"
#include "view/click_dispatch.h"
#include "view/palette_manager.h"
#include "view/score_key_input.h"
#include "view/score_mouse.h"
#include "view/text_tools.h"

namespace view {
namespace {

using namespace edit_mode;
using model::CScoreText;

// Drives the tools the way the view does: a command is chosen in the palette, clicks go through
// the mouse controller and the dispatcher, and keys go to TextTools. Results are read back from
// the staff records as stored bytes, and not from the editor.
class TextToolsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(doc.onNewDocument()); }
    model::ScoreModel& model() { return *doc.scoreModel(); }
    // A new object for each call, so whatever an edit must remember between two keys has to live
    // in the model or the palette.
    TextTools tools() { return TextTools(model(), palette); }

    // Selects the first staff and returns a page point on it. Step 128 is the bottom of the staff
    // rectangle and 136 its top, so the texts placed at step 150 stand above the staff.
    platform::Point at(double across, int step) {
        model().SelectRowPart(0, 0);
        model().SelectRowPage(0, 0);
        model().SelectRowSystem(0, 0);
        model().SelectRowStaff(0, 0);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        return {r.left + int(r.width() * across), r.bottom - (step - 128) * r.height() / 8};
    }
    int click(platform::Point p) {
        ScoreMouseController mouse(model(), palette);
        // An open text is stored before another staff is activated or the click is dispatched, so
        // a click elsewhere also ends the edit.
        model().CommitTextEdit();
        mouse.ActivateStaffAtPoint(1, p);
        platform::Rect r{p.x, p.y, p.x, p.y};
        return ClickDispatch(model(), palette).DispatchEditClick(palette.GetCurrentCommand(), r, zoom);
    }
    // The mode is set before the command is selected; callers that give no mode get insert.
    void choose(int command, std::uint32_t mode = kInsert) {
        palette.ReleaseButtons(true);
        palette.SetEditMode(kModeMask, mode);
        palette.SelectCommand(command);
    }
    // Three quarter notes on the first staff, then the Lyric tool on the first of them.
    void threeNotesAndLyric() {
        choose(kNote1_4);
        for (double x : {0.3, 0.5, 0.7}) ASSERT_GT(click(at(x, 132)), 0);
        ASSERT_EQ(columns().size(), 3u);
        choose(kLyric);
        // Opens the lyric of the first note and leaves it open, so a test that writes lyrics
        // directly has to commit first.
        ASSERT_EQ(click(at(0.3, 132)), kClickSystem);
        ASSERT_TRUE(model().m_TextEditor.IsActive());
    }
    std::vector<int> columns() {
        at(0.5, 132);
        return model::StaffLyricColumns(model(), 0);
    }
    // Line `line` of each column's lyric as "text(code)", "-" without a lyric.
    std::vector<std::string> lyrics(int line = 0) {
        std::vector<std::string> out;
        for (int column : columns()) {
            // A column without a lyric gives null, shown as "-". That differs from an empty line,
            // which still has a code and shows as "(15)".
            const char* stored = model::CColumnCursor(&model(), 0, column).GetColumnText();
            if (!stored) {
                out.push_back("-");
                continue;
            }
            const CScoreText t(stored);
            // Only the low four bits of the line style are the code. It is the byte stored after
            // \x04, so "\x04\x0D" gives 13 and "\x04\x0E" gives 14.
            out.push_back(t.GetLine(line) + "(" + std::to_string(t.GetLineStyle(line) & 0x0F) + ")");
        }
        return out;
    }
    void type(const char* text) { tools().TypeText(QString::fromUtf8(text)); }
    bool key(TextKey k, bool shift = false, bool ctrl = false) {
        // The modifiers are set both in the simulated keyboard and in the key itself, so that the
        // two agree, and cleared again so that later clicks do not see them held.
        fakes.keyboard.shift = shift, fakes.keyboard.control = ctrl;
        const bool changed = tools().KeyDown({k, shift, ctrl});
        fakes.keyboard.shift = fakes.keyboard.control = false;
        return changed;
    }
    // Writes the stored bytes straight into the column, past the editor, to set up lyrics with
    // chosen line codes.
    void setLyric(int column, const std::string& bytes) {
        model::CColumnCursor c(&model(), 0, column);
        c.SetColumnText(bytes.c_str());
        c.SetColumnTextStyle(1);
    }
    // The "text" records of the first staff.
    std::vector<int> texts() {
        at(0.5, 132);
        std::vector<int> out;
        const store::StaffBlockRef b = model().GetRowStaffBlock(0);
        // Walks the top-level records from offset 0 until the step function answers a negative
        // offset.
        for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("text")) out.push_back(off);
        return out;
    }
    std::string textOf(int offset) {
        const char* t = model::CTextCursor(&model(), 0, offset).GetText();
        // A std::string cannot be built from a null pointer, so a record without text gives an
        // empty one.
        return t ? t : "";
    }

    // Declared before the document: members are built in this order and destroyed in reverse, so
    // the fakes are in place before the document and outlive it.
    testing_support::FakeServices fakes;
    document::CEMFDoc doc;
    PaletteManager palette;
    platform::ZoomRatio zoom{1, 1};
};

TEST_F(TextToolsTest, SyllablesMoveWithSpaceAndHyphen) {
    threeNotesAndLyric();
    // The hyphen closes "to" with 14 and the space closes "ge" with 13, each moving on to the next
    // note. "ther" gets its 13 without a closing key.
    type("to-ge ther");
    EXPECT_EQ(key(TextKey::Escape), true);
    EXPECT_FALSE(model().m_TextEditor.IsActive());
    EXPECT_EQ(lyrics(), (std::vector<std::string>{"to(14)", "ge(13)", "ther(13)"}));
    // The whole lyric is one undo step.
    doc.OnEditUndo();
    // The edit passed over three notes, yet a single undo takes all three lyrics away.
    EXPECT_EQ(lyrics(), (std::vector<std::string>{"-", "-", "-"}));
}

TEST_F(TextToolsTest, UnderscoreOnTheLastNoteExtendsToTheStaffEnd) {
    threeNotesAndLyric();
    // There is no fourth note to move to, so the underscore stays with "c" and changes its code to
    // 11.
    type("a b c_");
    model().CommitTextEdit();
    EXPECT_EQ(lyrics()[2], "c(11)");
}

TEST_F(TextToolsTest, UnderscoreWithANextNoteMakesItAnExtenderNote) {
    threeNotesAndLyric();
    // "la" ends with 13, the middle note becomes an empty line with code 15, and the x lands on
    // the third note.
    type("la_x");
    model().CommitTextEdit();
    EXPECT_EQ(lyrics(), (std::vector<std::string>{"la(13)", "(15)", "x(13)"}));
}

TEST_F(TextToolsTest, ShiftReturnAddsAVerseOnlyBelowEightLines) {
    threeNotesAndLyric();
    std::string eight;
    // Each verse starts with its own \x04\x0D, followed by the letters a to h. The std::string is
    // needed because adding a char to a literal would move the pointer.
    for (int i = 0; i < 8; ++i) eight += std::string("\x04\x0D") + char('a' + i);
    // Closes the editor opened by the helper before the column is written directly.
    model().CommitTextEdit();
    setLyric(columns()[0], eight);
    ASSERT_EQ(click(at(0.3, 132)), kClickSystem);
    EXPECT_FALSE(key(TextKey::Return, true));
    model().CommitTextEdit();
    EXPECT_EQ(model().GetLyricLineCount(0), 8);
    EXPECT_EQ(lyrics(7)[0], "h(13)");

    // With one verse Shift+Return gives every lyric a second line.
    setLyric(columns()[0], "\x04\x0D" "one");
    setLyric(columns()[1], "\x04\x0D" "two");
    ASSERT_EQ(click(at(0.3, 132)), kClickSystem);
    EXPECT_TRUE(key(TextKey::Return, true));
    model().CommitTextEdit();
    EXPECT_EQ(model().GetLyricLineCount(0), 2);
}

TEST_F(TextToolsTest, ReturnGoesToTheNextVerseOfTheFirstNote) {
    threeNotesAndLyric();
    type("one two");
    // Return leaves the second note for the first one, one line down. The third note was not
    // reached in either verse and so has no lyric at all.
    key(TextKey::Return);
    type("uno dos");
    model().CommitTextEdit();
    EXPECT_EQ(lyrics(0), (std::vector<std::string>{"one(13)", "two(13)", "-"}));
    EXPECT_EQ(lyrics(1), (std::vector<std::string>{"uno(13)", "dos(13)", "-"}));
}

TEST_F(TextToolsTest, RelinkEmptiesTheLineBackToTheLastSyllable) {
    threeNotesAndLyric();
    model().CommitTextEdit();
    const std::vector<int> c = columns();
    setLyric(c[0], "\x04\x0E" "sing");   // hyphen
    setLyric(c[1], "\x04\x0F" "oo");     // extender note that still has characters
    setLyric(c[2], "\x04\x0F");          // marked 15
    // Works back from the end: the third line is already empty, "oo" is removed from the second,
    // and "sing" stops the walk. Its hyphen code 14 becomes 13, since no syllable follows it any
    // more.
    model().RelinkLyricSyllables(0);
    EXPECT_EQ(lyrics(), (std::vector<std::string>{"sing(13)", "(15)", "(15)"}));
}

TEST_F(TextToolsTest, LyricDeleteByGroupOnANoteWithoutLyricDoesNothing) {
    threeNotesAndLyric();
    model().CommitTextEdit();
    const int steps = store::CanUndo(doc.scoreHeader());
    // The helper opened a lyric on the first note only, so the second has none to delete, and the
    // click must not leave an undo step either.
    choose(kLyric, kDeleteByGroup);
    EXPECT_EQ(click(at(0.5, 132)), kClickNothing);
    EXPECT_EQ(store::CanUndo(doc.scoreHeader()), steps);
}

TEST_F(TextToolsTest, InsertThenEscapeLeavesNoTextAndNoUndoStep) {
    choose(kText);
    const int before = store::CanUndo(doc.scoreHeader());
    ASSERT_EQ(click(at(0.2, 150)), kClickSystem);
    // The click alone already puts an empty record into the staff; it is there before a character
    // is typed.
    EXPECT_EQ(texts().size(), 1u);
    // The tool goes over to change mode while the text is open, so that a further click looks for
    // a text instead of placing one.
    EXPECT_EQ(palette.Mode(), kChange);
    EXPECT_TRUE(key(TextKey::Escape));
    // Escape on a text with no characters takes the record out together with the undo step of its
    // insertion.
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(store::CanUndo(doc.scoreHeader()), before);
    EXPECT_EQ(palette.Mode(), kInsert);
}

TEST_F(TextToolsTest, AChangeClickOnEmptySpaceReturnsToInsert) {
    choose(kText);
    ASSERT_EQ(click(at(0.2, 150)), kClickSystem);
    type("Allegro");
    ASSERT_EQ(palette.Mode(), kChange);
    EXPECT_EQ(click(at(0.8, 120)), kClickSystem);  // commits, finds no text there
    EXPECT_EQ(palette.Mode(), kInsert);
    // Still one text: the click on empty space ended the edit and did not place a second.
    ASSERT_EQ(texts().size(), 1u);
    // The literal is split because a hex escape takes every hex digit after it: "\x0DA" would be
    // read as one escape.
    EXPECT_EQ(textOf(texts()[0]), "\x04\x0D" "Allegro");
}

TEST_F(TextToolsTest, ATitleWithAccentsIsStoredAsWindows1252AndIsOneUndoStep) {
    choose(kText);
    ASSERT_EQ(click(at(0.2, 150)), kClickSystem);
    // Three UTF-8 lengths end as one byte each: C3 A9 becomes E9, E2 82 AC becomes 80 and C5 93
    // becomes 9C.
    type("Caf\xC3\xA9 \xE2\x82\xAC \xC5\x93");  // "Café € œ"
    EXPECT_TRUE(key(TextKey::Return));
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(textOf(texts()[0]), "\x04\x0D" "Caf\xE9 \x80 \x9C");
    // The box fits the text: wider than the empty text's box.
    const std::uint8_t* r = model().GetRowStaffBlock(0).record(texts()[0]);
    // The 16-bit fields at 8 and 12 are the left and right edges of the box, so this is its width.
    EXPECT_GT(store::loadI16(r + 12) - store::loadI16(r + 8), 20);
    // The insertion and the typing are one step, so a single undo removes the record and not just
    // its characters.
    doc.OnEditUndo();
    EXPECT_TRUE(texts().empty());
}

TEST_F(TextToolsTest, ACharacterWindows1252CannotHoldIsRefusedWhole) {
    choose(kText);
    ASSERT_EQ(click(at(0.2, 150)), kClickSystem);
    type("ab");
    // In "x中" the x alone could be stored. It has to be refused along with its neighbour, which
    // the final text without an x confirms.
    for (const char* bad : {"\xC5\x91", "x\xE4\xB8\xAD", "\xF0\x9F\x8E\xB5"}) {  // ő, x中, an emoji
        char32_t refused = 0;
        EXPECT_EQ(tools().TypeText(QString::fromUtf8(bad), &refused), TypedText::Refused) << bad;
        EXPECT_NE(refused, 0u);
    }
    char32_t refused = 0;
    // Half of a surrogate pair is no character at all; it is refused and reported with its own
    // value.
    EXPECT_EQ(tools().TypeText(QString(QChar(0xD800)), &refused), TypedText::Refused);
    EXPECT_EQ(refused, 0xD800u);
    // An input method's commit of "é" is the same as the key.
    EXPECT_EQ(tools().TypeText(QStringLiteral("\u00E9")), TypedText::Stored);
    model().CommitTextEdit();
    EXPECT_EQ(textOf(texts()[0]), "\x04\x0D" "ab\xE9");
}

// A clipboard held in memory, so the tests do not touch the one of the system. The text is public
// so that a test can read what Copy put there.
class StringClipboard : public model::TextClipboard {
public:
    explicit StringClipboard(std::string s) : m_text(std::move(s)) {}
    void setText(const std::string& s) override { m_text = s; }
    bool hasText() const override { return !m_text.empty(); }
    std::string text() const override { return m_text; }
    std::string m_text;
};

TEST_F(TextToolsTest, PasteDropsLineCodesAndRefusesWhatTheStaffCannotHold) {
    choose(kText);
    ASSERT_EQ(click(at(0.2, 150)), kClickSystem);
    // Eight bytes go in and six arrive: \x01 and \x04 are dropped, while \x0D and the line feed
    // stay as characters. Were \x04 kept, it would start a second line with the \x0D as its code.
    EXPECT_TRUE(tools().Paste(StringClipboard(std::string("a\x01" "b\x04\x0D" "c\nd", 8))));
    // Refused as a whole: the text still holds just the first paste afterwards.
    EXPECT_FALSE(tools().Paste(StringClipboard(std::string(70000, 'x'))));
    model().CommitTextEdit();
    ASSERT_EQ(texts().size(), 1u);
    const CScoreText t(textOf(texts()[0]).c_str());
    EXPECT_EQ(t.GetLineCount(), 1);
    EXPECT_EQ(t.GetLine(0), "ab\rc\nd");
}

TEST_F(TextToolsTest, CopyInATextCopiesTheSelectedText) {
    choose(kText);
    ASSERT_EQ(click(at(0.2, 150)), kClickSystem);
    type("Largo");
    // The caret stands after the last character, so two steps to the left with Shift select "go".
    key(TextKey::Left, true);
    key(TextKey::Left, true);
    StringClipboard clip("");
    tools().Copy(clip);
    EXPECT_EQ(clip.m_text, "go");
}

TEST_F(TextToolsTest, LayoutPutsABaselineTextAboveItsBaseline) {
    choose(kText);
    ASSERT_EQ(click(at(0.2, 150)), kClickSystem);
    type("Presto");
    model().CommitTextEdit();
    const int offset = texts()[0];
    std::uint8_t* r = model().GetRowStaffBlock(0).record(offset);
    const int top = store::loadI16(r + 10);
    // A 1 in this field tells the layout that the stored top is really the baseline. The layout
    // takes the ascent off the top and sets the field back to 0.
    store::storeU16(r + 18, 1);
    ASSERT_EQ(model().LayoutTextRecord(0, offset), offset);
    // The record is looked up again after the layout call instead of using the pointer from before
    // it.
    r = model().GetRowStaffBlock(0).record(offset);
    const model::FontTextMetrics metrics(model::StaffTextFont(model(), 0, model().m_TextStyles.StyleOrDefault(0)));
    EXPECT_EQ(store::loadI16(r + 10), top - metrics.ascent());
    EXPECT_EQ(store::loadU16(r + 18), 0);
    // Laid out again it stays where it is.
    const int placed = store::loadI16(r + 10);
    model().LayoutTextRecord(0, offset);
    EXPECT_EQ(store::loadI16(model().GetRowStaffBlock(0).record(offset) + 10), placed);
}

TEST_F(TextToolsTest, AnImpossibleWidthFitEnds) {
    choose(kText);
    ASSERT_EQ(click(at(0.2, 150)), kClickSystem);
    type("A very long tempo word that cannot fit");
    model().CommitTextEdit();
    const int offset = texts()[0];
    model::TextStyle& style = model().m_TextStyles.ElementAt(0);
    style.setName(" Fitted  style");  // a space as the eighth character asks for width fitting
    std::uint8_t* r = model().GetRowStaffBlock(0).record(offset);
    // Sets the right edge to left + 1, a box one unit wide that the long text cannot fit at any
    // style width.
    store::storeI16(r + 12, std::int16_t(store::loadI16(r + 8) + 1));
    store::storeU16(r + 18, 1);
    EXPECT_EQ(model().LayoutTextRecord(0, offset), offset);
    // The fit has to give up by itself, and it must leave the style with a width of at least 1.
    EXPECT_GE(model().m_TextStyles.GetAt(0).width(), 1);
}

// The open text and the open lyric are drawn on grey with their caret; a selection is filled dark
// and its characters drawn again in the inverted colour. A committed text has none of it.
TEST_F(TextToolsTest, TheOpenTextAndLyricShowCaretAndSelection) {
    // Paints just the lyrics or just the one text into a recorder and returns the drawing calls as
    // text. The offset is used for a text only.
    auto painted = [&](bool lyric, int offset) {
        model::RecordingPainter p;
        const model::StaffMetrics m = model::ComputeStaffMetrics(model(), 0, &zoom);
        if (lyric) model::draw::DrawStaffLyrics(model(), 0, p, m);
        else model::draw::drawHooks().DrawScoreText(model(), 0, p, offset, m);
        return p.text();
    };
    auto has = [](const std::string& drawing, const std::string& what) { return drawing.find(what) != std::string::npos; };
    // Both passes share one document, so the text of the first is still on the staff during the
    // second; it does not show up there because the lyric pass draws lyrics alone.
    for (const bool lyric : {false, true}) {
        SCOPED_TRACE(lyric ? "lyric" : "text");
        int offset = -1;
        if (lyric) {
            threeNotesAndLyric();
        } else {
            choose(kText);
            ASSERT_EQ(click(at(0.2, 150)), kClickSystem);
            offset = texts()[0];
        }
        type("Lento");
        std::string drawing = painted(lyric, offset);
        EXPECT_TRUE(has(drawing, " D0D0D0")) << drawing;
        EXPECT_FALSE(has(drawing, " 2F2F2F")) << drawing;
        EXPECT_TRUE(has(drawing, "line ")) << "caret\n" << drawing;

        key(TextKey::Left, true);
        key(TextKey::Left, true);
        drawing = painted(lyric, offset);
        EXPECT_TRUE(has(drawing, " 2F2F2F")) << drawing;
        // The selected end of "Lento" is drawn as a run of its own, on top of the dark fill.
        EXPECT_TRUE(has(drawing, "text \"to\"")) << drawing;
        EXPECT_TRUE(has(drawing, "colour FFFFFF")) << drawing;

        model().CommitTextEdit();
        // The offset of the text is looked up again after the commit; the lyric has no record
        // offset to pass.
        drawing = painted(lyric, lyric ? -1 : texts()[0]);
        EXPECT_FALSE(has(drawing, " D0D0D0")) << drawing;
        EXPECT_TRUE(has(drawing, "Lento")) << drawing;
    }
}

// --- keys ---

TEST(ScoreKeys, ShortcutTables) {
    struct Case {
        int key;
        bool shift, ctrl, keypad;
        int command;
    };
    // A command of 0 means that the key is no shortcut, which covers digits past the end of a
    // table as well as unused letters.
    const Case cases[] = {
        {Qt::Key_7, true, false, false, 0},        // the Shift table has six entries
        {Qt::Key_4, false, true, false, 0},        // the Ctrl table has three
        {Qt::Key_4, true, false, false, 16426},    // Rest 1/8
        {Qt::Key_2, false, true, false, 16418},    // Flat
        {Qt::Key_0, false, false, true, 0},        // keypad 0
        {Qt::Key_R, false, false, false, 16425},
        {Qt::Key_Z, false, false, false, 32879},
        {Qt::Key_E, false, false, false, 0},
    };
    for (const Case& c : cases) {
        ViewKey k;
        k.key = c.key, k.shift = c.shift, k.ctrl = c.ctrl, k.keypad = c.keypad;
        EXPECT_EQ(ShortcutCommand(k), c.command) << c.key;
    }
    for (int d = 1; d <= 9; ++d) {
        ViewKey digit, pad;
        // Qt numbers the digit keys in sequence, so Key_0 + d is the key of digit d. The loop
        // starts at 1 because 0 on the keypad has no command.
        digit.key = pad.key = Qt::Key_0 + d;
        pad.keypad = true;
        EXPECT_EQ(ShortcutCommand(pad), ShortcutCommand(digit));
        EXPECT_NE(ShortcutCommand(digit), 0);
    }
}

TEST(ScoreKeys, ARestChosenWithShiftStaysInTheEarlierMode) {
    PaletteManager palette;
    palette.SetEditMode(kModeMask, kInsert);
    palette.SelectCommand(kNote1_4);
    ScoreKeyInput keys(palette);
    ViewKey shift;
    shift.key = Qt::Key_Shift;
    keys.KeyDown(shift);
    // Holding Shift alone already switches the palette from insert to change with the chord bit.
    EXPECT_EQ(palette.EditMode() & (kChange | kChord), kChange | kChord);
    ViewKey four;
    four.key = Qt::Key_4, four.shift = true;
    const ViewKeyAnswer a = keys.KeyDown(four);
    ASSERT_EQ(a.command, 16426);
    // KeyDown just reports the command; selecting it is left to the caller, and has to happen
    // before Shift is released.
    palette.SelectCommand(a.command);
    // Releasing Shift brings back insert mode but keeps the rest, because a command was chosen
    // while it was held.
    keys.KeyUp(shift);
    EXPECT_EQ(palette.GetCurrentCommand(), 16426);
    EXPECT_EQ(palette.Mode(), kInsert);

    // Shift alone gives the earlier command back.
    palette.SelectCommand(kNote1_8);
    // Nothing is chosen between press and release this time, so both the eighth note and insert
    // mode come back.
    keys.KeyDown(shift);
    keys.KeyUp(shift);
    EXPECT_EQ(palette.GetCurrentCommand(), kNote1_8);
    EXPECT_EQ(palette.Mode(), kInsert);
}

TEST(ScoreKeys, TheRangeKeyIsHeldUntilReleased) {
    PaletteManager palette;
    ScoreKeyInput keys(palette);
    ViewKey m;
    m.key = Qt::Key_M;
    // The range key acts as a held state and not as a command: it lasts from the press of M to its
    // release.
    keys.KeyDown(m);
    EXPECT_TRUE(keys.RangeKeyDown());
    keys.KeyUp(m);
    EXPECT_FALSE(keys.RangeKeyDown());
}

}  // namespace
}  // namespace view
