// Typing through the real score view: QTest mouse and key events on an offscreen view place a
// title with the Text tool and a lyric over three notes with the Lyric tool, as a user would.
// With QV_SCREENSHOT_DIR set the view's picture is written there for a look at the placement (and
// QV_SCREENSHOT_HOLD_MS keeps it on screen that long for a capture of the display).
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>
#include <array>
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLineEdit>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "document/score_document.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_track.h"
#include "model/draw/page_render.h"
#include "model/recording_painter.h"
#include "platform/temp_files.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "model/column_cursor.h"
#include "model/score_model.h"
#include "model/score_text.h"
#include "model/text_cursor.h"
#include "model/text_layout.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "store/stream_validator.h"
#include "store/undo_history.h"
#include "view/click_dispatch.h"
#include "view/palette_manager.h"
#include "view/score_gesture.h"
#include "view/score_mouse.h"
#include "view/score_view.h"

namespace view {
namespace {

using namespace edit_mode;

// Each character as a key press carrying it, as a keyboard layout that has the key sends it.
void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        const int key = c.unicode() < 0x80 ? QChar(c).toUpper().unicode() : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

struct ViewFixture {
    ViewFixture() {
        EXPECT_TRUE(doc.onNewDocument());
        open(doc);
    }
    void open(document::CEMFDoc& d) {
        view = new CEMFView;
        d.addView(view);
        view->resize(900, 700);
        view->onInitialUpdate();
        view->SetZoomIndex(8);  // 50 %: the top of the page with its first system in view
        view->show();
        view->ScrollRequest(kTop, kTop);
        view->setFocus();
    }
    ~ViewFixture() {
        paletteManager().ReleaseButtons(true);
        paletteManager().SetEditMode(kModeMask, kInsert);
        close();
    }
    void close() {
        if (!view) return;
        if (auto* d = dynamic_cast<document::CEMFDoc*>(view->document())) d->removeView(view);
        delete view;
        view = nullptr;
    }
    model::ScoreModel& model() { return *dynamic_cast<document::CEMFDoc*>(view->document())->scoreModel(); }
    // A point of the first staff: `across` of its width, `step` half spaces above its bottom line.
    platform::Point at(double across, int step) {
        model().SelectRowPart(0, 0);
        model().SelectRowPage(0, 0);
        model().SelectRowSystem(0, 0);
        model().SelectRowStaff(0, 0);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        return {r.left + int(r.width() * across), r.bottom - (step - 128) * r.height() / 8};
    }
    QPoint client(platform::Point p) const {
        const platform::Point z = view->Zoom().ScalePoint(p.x, p.y);
        const platform::Point scroll = view->Scroller().GetTrueScrollPosition();
        const PlacedPage& page = view->Layout().pages[0];
        return {page.rect.left + z.x - scroll.x, page.rect.top + z.y - scroll.y};
    }
    void choose(int command) {
        paletteManager().ReleaseButtons(true);
        paletteManager().SetEditMode(kModeMask, kInsert);
        paletteManager().SelectCommand(command);
    }
    void screenshot(const char* name) {
        const QByteArray dir = qgetenv("QV_SCREENSHOT_DIR");
        if (!dir.isEmpty()) view->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name));
        // Time for a screen capture of the whole display.
        if (const int hold = qEnvironmentVariableIntValue("QV_SCREENSHOT_HOLD_MS"); hold > 0) QTest::qWait(hold);
    }

    void click(platform::Point p) { QTest::mouseClick(view, Qt::LeftButton, {}, client(p)); }
    // The strings of the first staff: every text record's, then every column's lyric.
    std::vector<std::string> staffTexts() {
        at(0.5, 132);
        std::vector<std::string> out;
        const store::StaffBlockRef b = model().GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("text")) out.push_back(model::CTextCursor(&model(), 0, off).GetText());
        for (int column : model::StaffLyricColumns(model(), 0)) {
            const char* lyric = model::CColumnCursor(&model(), 0, column).GetColumnText();
            out.push_back(lyric ? lyric : "-");
        }
        return out;
    }

    document::CEMFDoc doc;
    CEMFView* view = nullptr;
};

TEST(TextTypingView, ATitleTypedWithTheTextToolIsStoredAndShown) {
    ViewFixture f;
    f.choose(kText);
    const platform::Point where = f.at(0.1, 144);  // above the first staff
    QTest::mouseClick(f.view, Qt::LeftButton, {}, f.client(where));
    ASSERT_TRUE(f.view->IsTypingText());
    typeText(f.view, QStringLiteral("Sonate in \u00C9s"));
    QTest::keyClick(f.view, Qt::Key_Backspace);
    typeText(f.view, QStringLiteral("s \u2013 \u4E2D"));  // the last character is refused
    f.screenshot("title-typing.png");
    QTest::keyClick(f.view, Qt::Key_Return);
    EXPECT_FALSE(f.view->IsTypingText());
    EXPECT_EQ(paletteManager().Mode(), kInsert);

    f.at(0.5, 132);
    const store::StaffBlockRef b = f.model().GetRowStaffBlock(0);
    int text = -1;
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off))
        if (store::loadTag(b.record(off)) == store::tagWord("text")) text = off;
    ASSERT_GE(text, 0);
    EXPECT_STREQ(model::CTextCursor(&f.model(), 0, text).GetText(), "\x04\x0D" "Sonate in \xC9s \x96 ");
    // The box starts at the click and reaches past the typed text.
    platform::Rect staff;
    f.model().GetStaffRect(0, &staff);
    const std::uint8_t* r = b.record(text);
    EXPECT_NEAR(store::loadI16(r + 8) + staff.left, where.x, 2);
    EXPECT_NEAR(store::loadI16(r + 10) + staff.top, where.y, 2);
    EXPECT_GT(store::loadI16(r + 12) - store::loadI16(r + 8), 100);
    f.screenshot("title.png");
}

TEST(TextTypingView, ALyricTypedOverThreeNotes) {
    ViewFixture f;
    f.choose(kNote1_4);
    for (double x : {0.3, 0.45, 0.6}) QTest::mouseClick(f.view, Qt::LeftButton, {}, f.client(f.at(x, 132)));
    f.choose(kLyric);
    QTest::mouseClick(f.view, Qt::LeftButton, {}, f.client(f.at(0.3, 132)));
    ASSERT_TRUE(f.view->IsTypingText());
    typeText(f.view, QStringLiteral("to-ge ther"));
    // Delete goes to the editor, not to the document's Delete command.
    QTest::keyClick(f.view, Qt::Key_Left);
    QTest::keyClick(f.view, Qt::Key_Delete);
    f.screenshot("lyric-typing.png");
    QTest::keyClick(f.view, Qt::Key_Escape);
    EXPECT_FALSE(f.view->IsTypingText());
    f.at(0.5, 132);
    std::vector<std::string> lines;
    for (int column : model::StaffLyricColumns(f.model(), 0)) {
        const model::CScoreText t(model::CColumnCursor(&f.model(), 0, column).GetColumnText());
        lines.push_back(t.GetLine(0) + "(" + std::to_string(t.GetLineStyle(0) & 0x0F) + ")");
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"to(14)", "ge(13)", "the(13)"}));
    f.screenshot("lyric.png");
}

TEST(TextTypingView, PaletteKeysChooseCommandsWhenNothingIsTyped) {
    ViewFixture f;
    f.choose(kNote1_4);
    QTest::keyClick(f.view, Qt::Key_5);
    EXPECT_EQ(paletteManager().GetCurrentCommand(), 16405);  // Note 1/16
    QTest::keyClick(f.view, Qt::Key_3, Qt::KeypadModifier);
    EXPECT_EQ(paletteManager().GetCurrentCommand(), kNote1_4);
    QTest::keyPress(f.view, Qt::Key_Shift);
    QTest::keyClick(f.view, Qt::Key_4, Qt::ShiftModifier);
    QTest::keyRelease(f.view, Qt::Key_Shift);
    EXPECT_EQ(paletteManager().GetCurrentCommand(), 16426);
    EXPECT_EQ(paletteManager().Mode(), kInsert);
}

// Tab held keeps the editing staff; it is the view's own key and leaves the keyboard focus where it
// is. A lost focus lets it go.
TEST(TextTypingView, TabIsHeldForTheEditingStaff) {
    ViewFixture f;
    QLineEdit next(f.view);  // somewhere the focus could go
    next.show();
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view));
    f.view->setFocus();
    ASSERT_TRUE(f.view->hasFocus());
    QTest::keyPress(f.view, Qt::Key_Tab);
    EXPECT_TRUE(f.view->KeyInput().StaffHeld());
    EXPECT_TRUE(f.view->hasFocus());
    QTest::keyRelease(f.view, Qt::Key_Tab);
    EXPECT_FALSE(f.view->KeyInput().StaffHeld());
    QTest::keyPress(f.view, Qt::Key_Tab);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(f.view, &out);
    EXPECT_FALSE(f.view->KeyInput().StaffHeld());
}

// The range key's first press and a released Escape drop the selection.
TEST(TextTypingView, TheRangeKeyAndEscapeClearTheSelection) {
    ViewFixture f;
    f.choose(kNote1_4);
    const platform::Point note = f.at(0.4, 132);
    f.click(note);
    for (const bool range : {true, false}) {
        SCOPED_TRACE(range ? "M" : "Escape");
        f.at(0.4, 132);
        ScoreGesture::SelectAtPoint(f.model(), note, false);
        ASSERT_GT(f.model().m_nSelectedCount, 0);
        if (range) {
            QTest::keyPress(f.view, Qt::Key_M);
            EXPECT_TRUE(f.view->KeyInput().RangeKeyDown());
            EXPECT_EQ(f.model().m_nSelectedCount, 0);
            QTest::keyRelease(f.view, Qt::Key_M);
            EXPECT_FALSE(f.view->KeyInput().RangeKeyDown());
        } else {
            QTest::keyClick(f.view, Qt::Key_Escape);
            EXPECT_EQ(f.model().m_nSelectedCount, 0);
        }
    }
}

// A palette bar host that counts what the keys ask of it.
class CountingBars : public PaletteBarHost {
public:
    std::array<bool, kPaletteBarCount> visible{};
    int toggled = 0;
    bool IsBarVisible(int bar) override { return visible[std::size_t(bar)]; }
    void ShowBar(int bar, bool show) override {
        visible[std::size_t(bar)] = show;
        ++toggled;
    }
    platform::Rect BarFrameRect(int) override { return {0, 0, 40, 200}; }
    void FloatBar(int, platform::Point) override {}
    void SetBarColumns(int, int) override {}
    void SetButtonVisible(int, int, bool) override {}
    void SetButtonStyle(int, int, bool, bool) override {}
    platform::Rect WorkArea() override { return {0, 0, 1600, 1200}; }
    bool ShiftCtrlBeep() override { return false; }
};

// F2 to F9 show their palette bar; a bar already shown stays shown.
TEST(TextTypingView, FunctionKeysShowPaletteBarsButNeverHideThem) {
    ViewFixture f;
    CountingBars bars;
    paletteManager().SetBarHost(&bars);
    QTest::keyClick(f.view, Qt::Key_F5);
    EXPECT_TRUE(bars.visible[4]);
    const int toggled = bars.toggled;
    QTest::keyClick(f.view, Qt::Key_F5);
    EXPECT_TRUE(bars.visible[4]);
    EXPECT_EQ(bars.toggled, toggled);
    paletteManager().SetBarHost(nullptr);
}

// Choosing another palette command, a mode the open text's tool does not edit in, or another
// page commits the open text.
TEST(TextTypingView, APaletteChangeCommitsTheOpenText) {
    ViewFixture f;
    f.choose(kNote1_4);
    for (double x : {0.3, 0.45}) f.click(f.at(x, 132));
    f.choose(kLyric);
    f.click(f.at(0.3, 132));
    typeText(f.view, QStringLiteral("la"));
    ASSERT_TRUE(f.view->IsTypingText());
    paletteManager().SelectCommand(kNote1_8);
    EXPECT_FALSE(f.model().m_TextEditor.IsActive());
    EXPECT_EQ(f.staffTexts(), (std::vector<std::string>{"\x04\x1D" "la", "-"}));  // the first note aligns left

    f.choose(kText);
    f.click(f.at(0.1, 144));
    typeText(f.view, QStringLiteral("Adagio"));
    ASSERT_TRUE(f.view->IsTypingText());
    // Text in Change mode keeps its edit; the Select mode ends it.
    paletteManager().SetEditMode(kModeMask, kChange);
    EXPECT_TRUE(f.model().m_TextEditor.IsActive());
    paletteManager().SetEditMode(kModeMask, kSelect);
    EXPECT_FALSE(f.model().m_TextEditor.IsActive());
    EXPECT_EQ(f.staffTexts()[0], "\x04\x0D" "Adagio");

    // Turning the page stores the text too.
    f.choose(kText);
    f.click(f.at(0.6, 144));
    typeText(f.view, QStringLiteral("Fine"));
    ASSERT_TRUE(f.view->IsTypingText());
    f.view->onCommand(kCmdNextPage);
    EXPECT_FALSE(f.model().m_TextEditor.IsActive());
    EXPECT_EQ(f.staffTexts()[1], "\x04\x0D" "Fine");
}

// Ctrl+C in an open text copies its selected characters through the window's Copy command, and
// Delete reaches the editor, not the window's Delete.
TEST(TextTypingView, CtrlCCopiesTheSelectedTextAndDeleteStaysInTheText) {
    ViewFixture f;
    int deletes = 0;
    auto* copy = new QAction(f.view);
    copy->setShortcut(QKeySequence::Copy);
    QObject::connect(copy, &QAction::triggered, f.view, [&f] { f.view->onCommand(57634); });
    auto* del = new QAction(f.view);
    del->setShortcut(QKeySequence::Delete);
    QObject::connect(del, &QAction::triggered, f.view, [&deletes] { ++deletes; });
    f.view->addActions({copy, del});
    // Window shortcuts need the window active.
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view));

    f.choose(kText);
    f.click(f.at(0.1, 144));
    typeText(f.view, QStringLiteral("Largo"));
    QTest::keyClick(f.view, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(f.view, Qt::Key_Left, Qt::ShiftModifier);
    QApplication::clipboard()->clear();
    QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("go"));
    QTest::keyClick(f.view, Qt::Key_Delete);
    EXPECT_EQ(deletes, 0);
    QTest::keyClick(f.view, Qt::Key_Return);
    EXPECT_EQ(f.staffTexts()[0], "\x04\x0D" "Lar");
}

// An input method's commit (dead keys, compose, an on-screen keyboard) types as the keys do, and
// is refused whole the same way.
TEST(TextTypingView, AnInputMethodCommitTypesAsTheKeysDo) {
    testing_support::FakeServices fakes;
    ViewFixture f;
    f.choose(kText);
    f.click(f.at(0.1, 144));
    EXPECT_TRUE(static_cast<QWidget*>(f.view)->inputMethodQuery(Qt::ImEnabled).toBool());
    for (const char* committed : {"d\u00E9j\u00E0", " \u0151"}) {
        QInputMethodEvent e;
        e.setCommitString(QString::fromUtf8(committed));
        QApplication::sendEvent(f.view, &e);
    }
    typeText(f.view, QStringLiteral("\u00E9"));
    EXPECT_EQ(fakes.beeper.beeps.size(), 1u) << "the commit holding \u0151 is refused";
    QTest::keyClick(f.view, Qt::Key_Return);
    EXPECT_EQ(f.staffTexts()[0], "\x04\x0D" "d\xE9j\xE0\xE9");
    EXPECT_FALSE(static_cast<QWidget*>(f.view)->inputMethodQuery(Qt::ImEnabled).toBool());
}

// Pastes into an open text: line codes and old separators are dropped, a character the score
// cannot store refuses the whole paste with a message naming it, a text too long for the staff is
// refused with a beep; the staff block stays a valid stream throughout.
TEST(TextTypingView, PastesTheStaffCannotHoldChangeNothing) {
    testing_support::FakeServices fakes;
    ViewFixture f;
    f.choose(kText);
    f.click(f.at(0.1, 144));
    typeText(f.view, QStringLiteral("ab"));
    QClipboard* clipboard = QApplication::clipboard();
    auto paste = [&](const QString& text) {
        clipboard->setText(text);
        f.view->onCommand(57637);
        f.at(0.5, 132);
        const store::StaffBlockRef b = f.model().GetRowStaffBlock(0);
        EXPECT_TRUE(store::validateStaffBlock({b.data(), b.allocatedSize()})) << text.left(20).toStdString();
    };
    paste(QStringLiteral("x\u4E2Dy"));
    ASSERT_EQ(fakes.boxes.shown.size(), 1u);
    EXPECT_TRUE(fakes.boxes.shown[0].text.contains(QStringLiteral("\u4E2D"))) << fakes.boxes.shown[0].text.toStdString();
    paste(QString(70000, QLatin1Char('x')));
    EXPECT_EQ(fakes.beeper.beeps.size(), 1u);
    paste(QString::fromLatin1("c\x01" "d\x04" "e"));
    QTest::keyClick(f.view, Qt::Key_Return);
    EXPECT_EQ(f.staffTexts()[0], "\x04\x0D" "abcde");
}

// With Shift's chord bit in Change mode a text is dragged up or down by the mouse: the document
// is modified, and no undo step is made.
TEST(TextTypingView, ADraggedTextMarksTheDocumentModified) {
    ViewFixture f;
    f.choose(kText);
    const platform::Point where = f.at(0.2, 146);
    f.click(where);
    typeText(f.view, QStringLiteral("Vivace"));
    QTest::keyClick(f.view, Qt::Key_Return);
    f.at(0.5, 132);
    int text = -1;
    const store::StaffBlockRef b = f.model().GetRowStaffBlock(0);
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off))
        if (store::loadTag(b.record(off)) == store::tagWord("text")) text = off;
    ASSERT_GE(text, 0);
    const int top = store::loadI16(b.record(text) + 10);
    const int steps = store::CanUndo(f.doc.scoreHeader());
    f.doc.setModifiedFlag(false);

    paletteManager().SetEditMode(kModeMask, kChange | kChord);
    const platform::Point on{where.x + 3, where.y + 3};
    QTest::mousePress(f.view, Qt::LeftButton, {}, f.client(on));
    QTest::mouseMove(f.view, f.client({on.x, on.y + 40}));
    QTest::mouseRelease(f.view, Qt::LeftButton, {}, f.client({on.x, on.y + 40}));
    f.at(0.5, 132);
    EXPECT_EQ(store::loadI16(f.model().GetRowStaffBlock(0).record(text) + 10), top + 40);
    EXPECT_TRUE(f.doc.isModified());
    EXPECT_EQ(store::CanUndo(f.doc.scoreHeader()), steps);
}

// A user's session: a title with accents, a tempo word and four verses with hyphens and
// extenders, typed in the view; the score saves, opens again with the same strings, draws them
// and plays every note's syllables.
TEST(TextTypingView, TitleTempoAndFourVersesSaveReopenDrawAndPlayAsTyped) {
    const std::filesystem::path dir = testing_support::testTempDir();
    platform::setPrivateTempDir(dir / "tmp");
    ViewFixture f;
    f.choose(kNote1_4);
    for (double x : {0.3, 0.4, 0.5, 0.6}) f.click(f.at(x, 132));

    f.choose(kText);
    f.click(f.at(0.1, 150));
    typeText(f.view, QStringLiteral("Ch\u0153ur \u00E0 la f\u00EAte \u2013 \u20AC"));
    QTest::keyClick(f.view, Qt::Key_Return);
    f.click(f.at(0.45, 146));
    typeText(f.view, QStringLiteral("Allegro"));
    QTest::keyClick(f.view, Qt::Key_Return);

    f.choose(kLyric);
    f.click(f.at(0.3, 132));
    for (const char* verse : {"A-men_", "Sing a-long now", "Glo-ri-a_", "\u00E9-t\u00E9 \u00E7a va"}) {
        typeText(f.view, QString::fromUtf8(verse));
        QTest::keyClick(f.view, Qt::Key_Return);
    }
    QTest::keyClick(f.view, Qt::Key_Escape);
    ASSERT_FALSE(f.view->IsTypingText());

    auto line = [](const char* code, const char* text) { return std::string("\x04") + code + text; };
    const std::vector<std::string> typed = {
        line("\x0D", "Ch\x9Cur \xE0 la f\xEAte \x96 \x80"),
        line("\x0D", "Allegro"),
        line("\x1E", "A") + line("\x1D", "Sing") + line("\x1E", "Glo") + line("\x1E", "\xE9"),
        line("\x0D", "men") + line("\x0E", "a") + line("\x0E", "ri") + line("\x0D", "t\xE9"),
        line("\x0F", "") + line("\x0D", "long") + line("\x0D", "a") + line("\x0D", "\xE7" "a"),
        line("\x0D", "") + line("\x0D", "now") + line("\x0F", "") + line("\x0D", "va"),
    };
    EXPECT_EQ(f.staffTexts(), typed);

    const QString path = QString::fromStdString((dir / "verses.enf").string());
    ASSERT_TRUE(f.doc.doSave(path, true));
    f.close();
    document::CEMFDoc reopened;
    ASSERT_TRUE(reopened.onOpenDocument(path));
    f.open(reopened);
    EXPECT_EQ(f.staffTexts(), typed);

    model::RecordingPainter painter;
    model::draw::RenderScorePage(f.model(), 1, painter, platform::ZoomRatio(1, 1));
    for (const char* shown : {"Ch\u0153ur \u00E0 la f\u00EAte \u2013 \u20AC", "Allegro", "Glo ", "men ", "\u00E7a "})
        EXPECT_NE(painter.text().find("text \"" + QString::fromUtf8(shown).toStdString()), std::string::npos) << shown;

    store::ScoreContext* ctx = f.model().GetContext();
    ASSERT_EQ(conversion::CreateLinkedMidiDoc(reopened.scoreHeader(), ctx), 1);
    ASSERT_EQ(conversion::CreateMidiOfScore(*ctx), 1);
    midi::CMidDoc* midiDoc = conversion::FindLinkedMidiDoc(ctx, reopened.scoreHeader());
    ASSERT_TRUE(midiDoc);
    std::vector<std::string> sung;
    for (int n = 0; n < midiDoc->GetSequence().CountTracks(); ++n) {
        const midi::CMidiTrack* track = midiDoc->GetSequence().GetNthTrack(n);
        for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k)) {
            const auto* e = dynamic_cast<const midi::CMidiMetaEvent*>(track->GetEventAt(k));
            if (e && e->GetMetaType() == midi::CMidiMetaEvent::kLyric && !e->GetText().empty()) sung.push_back(e->GetText());
        }
    }
    EXPECT_EQ(sung, std::vector<std::string>(typed.begin() + 2, typed.end()));
    conversion::RemoveAllLinkedMidiDocs();
    f.close();
    platform::setPrivateTempDir({});
}

}  // namespace
}  // namespace view
