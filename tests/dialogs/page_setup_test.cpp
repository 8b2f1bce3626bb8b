// The page preview's geometry and drawing, and Page Setup: paper detection, the clamps, the
// content-keeping re-centring, the margin drag and the page buttons.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "dialogs/page/page_preview.h"
#include "dialogs/page/page_setup_dialog.h"
#include "model/recording_painter.h"

namespace dialogs {
namespace {

using P = PageSetupPresenter;

// Checks page geometry and Page Setup from the inside out: PagePreview against a recording
// painter, then PageSetupPresenter by its values and texts, then the dialog through real widgets
// and mouse events. The inputs come from format(), which fills a PageFormatBytes word by word. Its
// margins are passed left, top, right, bottom but stored as top, bottom, left, right in words 8 to
// 11. Lengths are in dots at the given resolution, so 2550 at 300 is 8.5 inches. The dialog tests
// drag in pixels and compare the result with what the presenter holds in dots.
PageFormatBytes format(int width, int height, int left, int top, int right, int bottom, int dpi = 300) {
    PageFormatBytes f{};
    store::PageFormatRef r(f.data());
    r.setWord(0, 1);
    r.setWord(1, 1);
    r.setWord(2, width > height ? 2 : 1);
    r.setWord(4, std::int16_t(dpi));
    r.setWord(6, std::int16_t(width));
    r.setWord(7, std::int16_t(height));
    r.setWord(8, std::int16_t(top));
    r.setWord(9, std::int16_t(bottom));
    r.setWord(10, std::int16_t(left));
    r.setWord(11, std::int16_t(right));
    return f;
}

// At 300 dots per inch the side margins are 0.5 in, the top margin 1.33 in and the bottom margin
// zero. Many expected numbers below follow from these, so a change here breaks most of the tests.
PageFormatBytes letter() { return format(2550, 3300, 150, 400, 150, 0); }

TEST(PagePreviewTest, LetterInASquareControlIsCentredWithItsMarginLines) {
    PagePreview preview;
    preview.setPage(2550, 3300, {150, 400, 150, 0}, true);
    platform::Rect page;
    EXPECT_NEAR(preview.fitPage(page, {0, 0, 200, 200}), 0.95 * 200 / 3300, 1e-12);
    EXPECT_EQ(page.width(), 146);
    EXPECT_EQ(page.height(), 190);
    EXPECT_EQ(page.left, 27);
    EXPECT_EQ(page.top, 5);

    model::RecordingPainter painter;
    preview.draw(painter, {0, 0, 200, 200});
    // The order matters as much as the coordinates, since later shapes cover earlier ones: face,
    // shadow, sheet, tints, lines. The shadow is the sheet moved by 4 pixels both ways. The left
    // margin is 150 * 0.0576 = 8.6, cut to 8, so its line is at 27 + 8 = 35, and the top one is at
    // 5 + 23 = 28. Colours are recorded blue first: F0E6DC here is the red DC, green E6, blue F0
    // that the on-screen test reads.
    const std::vector<std::string> expected = {
        "fill 0,0,200,200 F0F0F0",
        "fill 31,9,177,199 A0A0A0",
        "rect 27,5,173,195 pen 000000 brush FFFFFF",
        // The margins tinted inside the outline: top, left and right (the bottom margin is 0).
        "fill 28,6,172,28 F0E6DC",
        "fill 28,28,35,194 F0E6DC",
        "fill 165,28,172,194 F0E6DC",
        "line 35,5 35,195 pen A0A0A0 width 0",
        "line 165,5 165,195 pen A0A0A0 width 0",
        "line 27,28 173,28 pen A0A0A0 width 0",
        "line 27,195 173,195 pen A0A0A0 width 0",
    };
    EXPECT_EQ(painter.lines, expected);

    // Back from the control to the page: the top-left corner of the sheet and its top margin line.
    const platform::Point corner = preview.clientToPage({0, 0, 200, 200}, 27, 5);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
    // One pixel is about 17.4 dots at this scale, so the way back can only be exact to about a
    // pixel, hence the tolerance of 18.
    EXPECT_NEAR(preview.clientToPage({0, 0, 200, 200}, 100, 28).y, 400, 18);
}

// The last argument of setPage is false here, and the expected lists then hold neither the face
// nor the shadow. Margins of 9000 are held to the page, so the left line lands on the right edge
// and the right line on the left edge, and no side bands are left to tint between top and bottom.
// In the 100 by 300 area the width limits the scale: the sheet is 95 by 73 pixels, at 2 and 113.
TEST(PagePreviewTest, WideMarginsZeroPagesAndLandscapeInATallControl) {
    struct Case {
        const char* name;
        int width, height;
        platform::Rect margins;
        platform::Rect area;
        std::vector<std::string> lines;
    } const cases[] = {
        {"margins wider than the page sit on its edges", 2550, 3300, {9000, 9000, 9000, 9000}, {0, 0, 200, 200},
         {"rect 27,5,173,195 pen 000000 brush FFFFFF", "fill 28,6,172,195 F0E6DC", "fill 28,5,172,194 F0E6DC",
          "line 173,5 173,195 pen A0A0A0 width 0",
          "line 27,5 27,195 pen A0A0A0 width 0", "line 27,195 173,195 pen A0A0A0 width 0",
          "line 27,5 173,5 pen A0A0A0 width 0"}},
        {"a page of no size draws no sheet", 0, 0, {10, 10, 10, 10}, {0, 0, 200, 200}, {}},
        {"a page of no height draws no sheet", 2550, 0, {10, 10, 10, 10}, {0, 0, 200, 200}, {}},
        {"landscape in a tall control is held by the width", 3300, 2550, {0, 0, 0, 0}, {0, 0, 100, 300},
         {"rect 2,113,97,186 pen 000000 brush FFFFFF", "line 2,113 2,186 pen A0A0A0 width 0",
          "line 97,113 97,186 pen A0A0A0 width 0", "line 2,113 97,113 pen A0A0A0 width 0",
          "line 2,186 97,186 pen A0A0A0 width 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagePreview preview;
        preview.setPage(c.width, c.height, c.margins, false);
        model::RecordingPainter painter;
        preview.draw(painter, c.area);
        EXPECT_EQ(painter.lines, c.lines);
        // Without a sheet there is no scale to divide by, so any point, even one outside the
        // control, must map to 0,0.
        if (c.lines.empty()) {
            for (platform::Point at : {platform::Point{0, 0}, platform::Point{150, 77}, platform::Point{-5, 400}}) {
                const platform::Point p = preview.clientToPage(c.area, at.x, at.y);
                EXPECT_EQ(p.x, 0);
                EXPECT_EQ(p.y, 0);
            }
        }
    }
}

// Paper classes are 1 Letter, 2 A4, 3 Legal and 4 Custom. The size is compared as it stands,
// without swapping the sides, and with some slack: both 2485 x 3514 and 2480 x 3508 count as A4.
TEST(PageSetupPresenterTest, PaperIsFoundBySizeAndTypedLengthsAreHeld) {
    P letterPage(letter(), false);
    EXPECT_EQ(letterPage.paperClass(), 1);
    EXPECT_EQ(letterPage.text(P::kWidth), "8.5");
    EXPECT_EQ(letterPage.text(P::kHeight), "11.0");
    // Spin positions count tenths of an inch, so 11.0 in is 110.
    EXPECT_EQ(letterPage.spinPosition(P::kHeight), 110);
    EXPECT_FALSE(letterPage.customSize());
    EXPECT_EQ(P(format(3300, 2550, 0, 0, 0, 0), false).paperClass(), 4) << "a landscape Letter is Custom";
    EXPECT_EQ(P(format(2485, 3514, 0, 0, 0, 0), false).paperClass(), 2);
    EXPECT_EQ(P(format(2480, 3508, 0, 0, 0, 0), false).paperClass(), 2) << "210 x 297 mm is A4";
    EXPECT_EQ(P(format(2400, 3508, 0, 0, 0, 0), false).paperClass(), 4) << "a third of an inch narrower is not";
    EXPECT_EQ(P(format(2550, 4200, 0, 0, 0, 0), false).paperClass(), 3);

    // Each row starts again from Letter and gives all six values after one edit, because holding
    // one length can move others. The width is held between 128 and 16384 dots, then the left
    // margin to the page, then the right margin to what the left one leaves. For "0.2", 60 dots
    // become 128, the left margin shrinks from 150 to 128 and the right one gets 0.
    struct Case {
        P::Field field;
        const char* typed;
        int width, height, left, top, right, bottom;
    } const cases[] = {
        {P::kWidth, "0.2", 128, 3300, 128, 400, 0, 0},       // the narrowest page; margins follow
        {P::kWidth, "80", 16384, 3300, 150, 400, 150, 0},    // the widest page
        {P::kWidth, "-4", 128, 3300, 128, 400, 0, 0},
        {P::kWidth, "wide", 128, 3300, 128, 400, 0, 0},      // no number reads as 0, then held
        {P::kLeft, "10", 2550, 3300, 2550, 400, 0, 0},       // a left margin past the page
        {P::kRight, "8", 2550, 3300, 150, 400, 2400, 0},     // the right margin takes what is left
        {P::kTop, "12", 2550, 3300, 150, 3300, 150, 0},
        {P::kBottom, "11", 2550, 3300, 150, 400, 150, 2900},
        {P::kTop, "1e308", 2550, 3300, 150, 3300, 150, 0},
        {P::kTop, "1.05", 2550, 3300, 150, 315, 150, 0},     // truncated, not rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        P p(letter(), false);
        p.editChanged(c.field, c.typed);
        EXPECT_EQ(p.value(P::kWidth), c.width);
        EXPECT_EQ(p.value(P::kHeight), c.height);
        EXPECT_EQ(p.value(P::kLeft), c.left);
        EXPECT_EQ(p.value(P::kTop), c.top);
        EXPECT_EQ(p.value(P::kRight), c.right);
        EXPECT_EQ(p.value(P::kBottom), c.bottom);
    }
    P narrow(letter(), false);
    narrow.editChanged(P::kWidth, "0.2");
    // The text shows the held value and not the typed one: 128 / 300 is 0.43, shown as 0.4.
    EXPECT_EQ(narrow.text(P::kWidth), "0.4");
    narrow.resetFromInput();
    EXPECT_EQ(narrow.value(P::kWidth), 2550) << "Restore Original Settings";
}

TEST(PageSetupPresenterTest, ArrowsPaperAndOrientationWithAndWithoutKeepingTheContent) {
    P spin(letter(), false);
    spin.spin(P::kTop, 1);
    // The step starts from the tenth that is shown, not from the stored dots: 400 is shown as 1.3,
    // one step gives 1.4, and 1.4 * 300 is 420. Adding 30 dots to the stored value would give 430.
    EXPECT_EQ(spin.value(P::kTop), 420) << "1.3 + 0.1 in";
    spin.spin(P::kBottom, -1);
    EXPECT_EQ(spin.value(P::kBottom), 0) << "the arrows stop at their range";

    P keep(letter(), true);
    keep.setPaperClass(3);
    EXPECT_EQ(keep.value(P::kHeight), 4200);
    // Legal is 900 dots taller than Letter, and keeping the content centred gives half of that,
    // 450, to the top margin. The width is the same, so the side margins stay.
    EXPECT_EQ(keep.value(P::kTop), 400 + 450);
    EXPECT_EQ(keep.value(P::kLeft), 150);
    EXPECT_EQ(keep.value(P::kRight), 150);
    // working() is indexed in bytes, so index 2 is the first byte of the word that format() writes
    // as word 1.
    EXPECT_EQ(keep.working()[2], 3) << "the paper class word";

    P plain(letter(), false);
    plain.setPaperClass(3);
    EXPECT_EQ(plain.value(P::kTop), 400) << "without keep-content the margins stay";

    P turned(letter(), true);
    turned.setOrientation(2);
    EXPECT_EQ(turned.value(P::kWidth), 3300);
    EXPECT_EQ(turned.value(P::kHeight), 2550);
    // Turning the sheet makes it 750 dots wider and 750 lower, so each side margin gains 375 and
    // the top margin loses 375, leaving 25.
    EXPECT_EQ(turned.value(P::kLeft), 150 + 375);
    EXPECT_EQ(turned.value(P::kRight), 150 + 375);
    EXPECT_EQ(turned.value(P::kTop), 400 - 375);

    // The left arrow keeps the content width: the right margin gives way.
    P shift(letter(), true);
    // Left goes from 0.5 to 0.6 in, which is 30 dots, and right loses the same 30, so the content
    // stays 2250 dots wide.
    shift.spin(P::kLeft, 1);
    EXPECT_EQ(shift.value(P::kLeft), 180);
    EXPECT_EQ(shift.value(P::kRight), 120);
}

// For this page the lines lie at x 150 and 2400 and at y 400 and 3300. A hit needs only to be near
// a line: 2380, 3250 is 20 and 50 dots off and still catches both. Near a corner the flags
// combine, so that one drag can move two margins.
TEST(PageSetupPresenterTest, MarginLinesAreHitAndDragged) {
    P p(letter(), false);
    struct Hit {
        platform::Point at;
        int flags;
    } const hits[] = {
        {{1275, 400}, P::kTopLine},
        {{1275, 3300}, P::kBottomLine},
        {{150, 1600}, P::kLeftLine},
        {{2400, 1600}, P::kRightLine},
        {{160, 380}, P::kLeftLine | P::kTopLine},
        {{2380, 3250}, P::kRightLine | P::kBottomLine},
        {{1275, 1600}, 0},
        {{-2000, 1600}, 0},
    };
    for (const Hit& h : hits) EXPECT_EQ(p.hitTest(h.at), h.flags) << h.at.x << "," << h.at.y;

    p.drag(P::kTopLine, {1275, 700});
    EXPECT_EQ(p.value(P::kTop), 700);
    EXPECT_EQ(p.text(P::kTop), "2.3");
    // Right and bottom margins are measured from the far edges: 2550 - 2000 = 550 and 3300 - 3000
    // = 300.
    p.drag(P::kRightLine | P::kBottomLine, {2000, 3000});
    EXPECT_EQ(p.value(P::kRight), 550);
    EXPECT_EQ(p.value(P::kBottom), 300);
    // The 550 left by the previous drag has to give way here: the left margin takes the full 2550,
    // so the right one falls to 0.
    p.drag(P::kLeftLine, {5000, 0});
    EXPECT_EQ(p.value(P::kLeft), 2550) << "held by the page";
    EXPECT_EQ(p.value(P::kRight), 0);
}

// With 0 dots per inch a length cannot be turned into inches, so the texts read 0.0. The other
// way, 2 in * 0 gives a top margin of 0 in place of the 400 passed in.
TEST(PageSetupPresenterTest, NoResolutionNeverDivides) {
    P p(format(2550, 3300, 150, 400, 150, 0, 0), false);
    EXPECT_EQ(p.text(P::kWidth), "0.0");
    p.editChanged(P::kTop, "2");
    p.spin(P::kWidth, 1);
    EXPECT_EQ(p.value(P::kTop), 0);
    EXPECT_EQ(p.paperClass(), 4);
}

// Stands in for a document of two pages, Letter first and then Legal with one-inch margins all
// round. The move methods change the page number before loading and do not check it, so callers
// must ask canGoBack or canGoForward first.
class FakePager : public PageSetupPager {
public:
    int page = 0;
    int pages = 2;
    bool canGoBack() const override { return page > 0; }
    bool canGoForward() const override { return page + 1 < pages; }
    bool goBack(PageFormatBytes& f) override { return load(--page, f); }
    bool goForward(PageFormatBytes& f) override { return load(++page, f); }
    bool load(int p, PageFormatBytes& f) {
        f = p == 0 ? letter() : format(2550, 4200, 300, 300, 300, 300);
        return true;
    }
};

// Delivers the event synchronously, so a test can check its effect on the next line. As Qt has it,
// a move carries no button of its own, only the held ones, and a release no longer counts its
// button as held.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST(PageSetupDialogTest, WithoutAModelThePageButtonsAreHiddenAndTheTopLineDrags) {
    PageSetupRequest request;
    request.format = letter();
    request.scope = -1;
    PageSetupDialog dialog(request);
    // The dialog is never shown in this test, so isVisible would be false for every child;
    // isHidden tells the ones hidden on purpose.
    EXPECT_TRUE(dialog.backButton()->isHidden());
    EXPECT_TRUE(dialog.forwardButton()->isHidden());
    EXPECT_TRUE(dialog.blackBox()->isHidden());
    EXPECT_FALSE(dialog.scopeBox()->isEnabled());
    EXPECT_FALSE(dialog.edit(P::kWidth)->isEnabled()) << "Letter is not Custom";
    EXPECT_EQ(dialog.edit(P::kTop)->text(), "1.3");

    QWidget* preview = reinterpret_cast<QWidget*>(dialog.previewWidget());
    preview->resize(220, 220);  // its least size
    // At 220 pixels the scale is 0.95 * 220 / 3300, about 0.063, which puts the top margin line
    // some 25 pixels below the sheet's edge at 5, so y 30 is on it. Hovering alone must already
    // show the vertical resize cursor.
    send(preview, QEvent::MouseMove, {110, 30}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(preview->cursor().shape(), Qt::SizeVerCursor);
    send(preview, QEvent::MouseButtonPress, {110, 30}, Qt::LeftButton, Qt::LeftButton);
    send(preview, QEvent::MouseMove, {110, 66}, Qt::NoButton, Qt::LeftButton);
    send(preview, QEvent::MouseButtonRelease, {110, 66}, Qt::LeftButton, Qt::NoButton);
    const int dropped = dialog.previewWidget()->clientToPage(110, 66).y;
    EXPECT_NEAR(dropped, 963, 20) << "about 61 of the sheet's 208 pixels down the page";
    EXPECT_EQ(dialog.presenter().value(P::kTop), dropped);
    EXPECT_EQ(dialog.edit(P::kTop)->text(), "3.2");

    dialog.paperBox()->setCurrentIndex(3);
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the
    // signal is sent by hand. Index 3 is class 4, Custom, which unlocks the width field.
    Q_EMIT dialog.paperBox()->activated(3);
    EXPECT_TRUE(dialog.edit(P::kWidth)->isEnabled());
    dialog.accept();
    // A request scope of -1 disables the scope box, and the result then reports 0. The dragged
    // margin must also survive the switch to Custom.
    EXPECT_EQ(dialog.result().scope, 0);
    EXPECT_EQ(store::PageFormatRef(const_cast<std::uint8_t*>(dialog.result().format.data())).topMargin(), dropped);
}

// The preview as the shown dialog puts it on the screen: face, shadow, sheet, outline, tinted
// margins and margin lines, and a landscape sheet once the orientation changes.
TEST(PageSetupDialogTest, TheShownPreviewDrawsTheSheetAndFollowsTheOrientation) {
    PageSetupRequest request;
    request.format = letter();
    PageSetupDialog dialog(request);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    PagePreviewWidget* preview = dialog.previewWidget();
    // Grabs the preview as painted and probes single pixels placed relative to the sheet that
    // fitPage reports for the widget's present size. It returns that sheet, so the caller can
    // compare the two orientations.
    const auto sheetOnScreen = [&] {
        // Lets pending layout and paint events run, so the grab shows the latest change.
        QTest::qWait(0);
        const QImage shot = preview->grab().toImage();
        platform::Rect page;
        const double scale = preview->preview().fitPage(page, {0, 0, preview->width(), preview->height()});
        EXPECT_GT(scale, 0);
        const int midX = (page.left + page.right) / 2, midY = (page.top + page.bottom) / 2;
        const auto grey = [&](int x, int y) { return qGray(shot.pixel(x, y)); };
        EXPECT_EQ(grey(midX, midY), 255) << "the sheet";
        EXPECT_LT(grey(page.left, midY), 60) << "its outline";
        // The same 150 dots serve both orientations, which works because this request leaves
        // keepContent alone; re-centring would move the left margin to 525.
        EXPECT_EQ(shot.pixel(page.left + int(scale * 150), midY + 3), QColor(0xA0, 0xA0, 0xA0).rgb()) << "left margin";
        EXPECT_EQ(shot.pixel(page.left + 2, midY), QColor(0xDC, 0xE6, 0xF0).rgb()) << "the margin tinted";
        // Two pixels past the right edge is still within the shadow's 4-pixel offset.
        EXPECT_EQ(shot.pixel(page.right + 2, midY), QColor(0xA0, 0xA0, 0xA0).rgb()) << "the shadow";
        EXPECT_EQ(shot.pixel(1, 1), QColor(0xF0, 0xF0, 0xF0).rgb()) << "the face";
        return page;
    };
    const platform::Rect portrait = sheetOnScreen();
    EXPECT_LT(portrait.width(), portrait.height());
    dialog.orientationBox()->setCurrentIndex(1);
    Q_EMIT dialog.orientationBox()->activated(1);
    const platform::Rect landscape = sheetOnScreen();
    EXPECT_GT(landscape.width(), landscape.height());
}

TEST(PageSetupDialogTest, PagingLoadsEachPagesFormatAndDropsEdits) {
    FakePager pager;
    PageSetupRequest request;
    request.format = letter();
    request.pager = &pager;
    // Keeping the content must not affect paging: the loaded margins are expected exactly as the
    // pager gives them, without re-centring.
    request.keepContent = true;
    PageSetupDialog dialog(request);
    EXPECT_FALSE(dialog.backButton()->isHidden());
    EXPECT_FALSE(dialog.backButton()->isEnabled());
    EXPECT_TRUE(dialog.forwardButton()->isEnabled());
    // This unsaved 2 in must be gone after the click, when the field reads the second page's own
    // 300 dots, 1.0.
    dialog.presenter().editChanged(P::kTop, "2");
    QTest::mouseClick(dialog.forwardButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.paperBox()->currentIndex(), 2) << "Legal";
    EXPECT_EQ(dialog.edit(P::kTop)->text(), "1.0");
    EXPECT_TRUE(dialog.backButton()->isEnabled());
    EXPECT_FALSE(dialog.forwardButton()->isEnabled());
}

}  // namespace
}  // namespace dialogs
