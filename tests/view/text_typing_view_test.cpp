// Typing through the real score view: QTest mouse and key events on an offscreen view place a
// title with the Text tool and a lyric over three notes with the Lyric tool, as a user would.
// With QV_SCREENSHOT_DIR set the view's picture is written there for a look at the placement (and
// QV_SCREENSHOT_HOLD_MS keeps it on screen that long for a capture of the display).
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "document/score_document.h"
#include "model/column_cursor.h"
#include "model/score_model.h"
#include "model/score_text.h"
#include "model/text_cursor.h"
#include "model/text_layout.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "view/click_dispatch.h"
#include "view/palette_manager.h"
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
        view = new CEMFView;
        doc.addView(view);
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
        doc.removeView(view);
        delete view;
    }
    model::ScoreModel& model() { return *doc.scoreModel(); }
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

    document::CEMFDoc doc;
    CEMFView* view;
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

}  // namespace
}  // namespace view
