// The tabbed staff list: texts shortened to their cells, the colour a cell's text takes under the
// style flags, row records that follow their rows, and the scroll codes of keys and clicks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "dialogs/structure/staff_list_box.h"

namespace dialogs {
namespace {

// ShortenToWidth returns a text that fits unchanged; otherwise it keeps the longest prefix that
// still fits together with three dots. The test checks both sides of that: the result fits, and a
// prefix one character longer does not.
TEST(StaffListBox, TextsAreShortenedToTheirCells) {
    const QFontMetrics fm(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString text = QStringLiteral("Contrabass Trombone");
    // A width equal to the text's own advance counts as fitting, so no dots appear at the exact
    // boundary. Zero width and an empty text both give an empty string, without dots.
    EXPECT_EQ(ShortenToWidth(text, fm, fm.horizontalAdvance(text)), text);
    EXPECT_EQ(ShortenToWidth(text, fm, 0), QString());
    EXPECT_EQ(ShortenToWidth(QString(), fm, 100), QString());
    // The last width is one pixel short of the full text, the smallest shortfall that must already
    // cost characters.
    for (int width : {10, 40, 80, fm.horizontalAdvance(text) - 1}) {
        SCOPED_TRACE(width);
        const QString s = ShortenToWidth(text, fm, width);
        ASSERT_TRUE(s.endsWith("..."));
        const QString kept = s.chopped(3);
        EXPECT_TRUE(text.startsWith(kept));
        // When no character is kept, the dots stand alone and may be wider than the cell, so the
        // width is only checked if some text remains.
        if (!kept.isEmpty()) {
            EXPECT_LE(fm.horizontalAdvance(s), width);
        }
        // One more character would not have fitted.
        EXPECT_GT(fm.horizontalAdvance(text.left(kept.size() + 1) + "..."), width);
    }
}

// CellTextColour is checked as a plain function of style, list state, selection, row style and
// column style, so no widget is needed here.
TEST(StaffListBox, CellTextColourFollowsTheStyleFlags) {
    // The results below show the order: the normal text colour, the colour of selected text, then
    // grey for disabled text.
    const CellColours c{Qt::black, Qt::white, Qt::gray};
    const ColumnStyle redRow{Qt::red, true}, disabledRow{Qt::black, false};
    const ColumnStyle column{Qt::black, true}, disabledColumn{Qt::black, false};
    struct Case {
        int style;
        bool listEnabled, selected;
        ColumnStyle row, col;
        QColor expected;
    };
    // 0x15 is 0x10, 0x04 and 0x01 together; 0x17 adds 0x02 and 0x1D adds 0x08. In the third case
    // the row's black equals the normal colour, so it does not count as a colour of its own and
    // the selected row turns white. In the last case the disabled list greys even the red row.
    const Case cases[] = {
        {0x15, true, false, redRow, column, Qt::red},
        {0x15, true, true, redRow, column, Qt::red},  // a row colour that differs wins
        {0x15, true, true, ColumnStyle{Qt::black, true}, column, Qt::white},
        {0x00, true, false, redRow, column, Qt::black},  // without 0x01 the column's colour
        {0x15, true, false, disabledRow, column, Qt::gray},
        {0x17, true, false, disabledRow, column, Qt::black},  // 0x02: grey only when both are disabled
        {0x17, true, false, disabledRow, disabledColumn, Qt::gray},
        {0x1D, true, true, ColumnStyle{Qt::black, true}, column, Qt::black},  // 0x08 keeps the colour
        {0x15, false, false, redRow, column, Qt::gray},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.style << " " << k.selected);
        EXPECT_EQ(CellTextColour(k.style, k.listEnabled, k.selected, k.row, k.col, c), k.expected);
    }
}

// Colours belong to the row, not to its position: they must survive a text change, move up when an
// earlier row is taken out, and vanish with clear().
TEST(StaffListBox, RowRecordsFollowTheirRows) {
    QWidget parent;
    SystemStaffListBox list(&parent);
    list.SetTabStops({20, 80});
    // Two tab stops divide a row into three columns, since the text after the last stop is a
    // column too.
    ASSERT_EQ(list.columnStyles().size(), 3u);
    for (const char* t : {"\ta\tA", "\tb\tB", "\tc\tC"}) list.AddRow(QString::fromLatin1(t));
    // Both setters answer the row they changed, or -1 when there is no such row.
    EXPECT_EQ(list.SetItemColor(1, Qt::red), 1);
    EXPECT_EQ(list.SetItemColor(7, Qt::red), -1);
    EXPECT_EQ(list.ReplaceItemText(9, "x"), -1);
    list.setCurrentRow(1);
    EXPECT_EQ(list.ReplaceItemText(1, "\tbb\tBB"), 1);
    EXPECT_EQ(list.rowRecord(1).text, QColor(Qt::red));
    EXPECT_EQ(list.currentRow(), 1);
    // takeItem hands the item to the caller, hence the delete. Old row 1 is now row 0 and must
    // bring its red record with it.
    delete list.takeItem(0);
    EXPECT_EQ(list.rowRecord(0).text, QColor(Qt::red));
    EXPECT_EQ(list.item(0)->text(), "\tbb\tBB");
    list.clear();
    EXPECT_EQ(list.SetItemColor(0, Qt::red), -1);
    // With stops at 20 and 80, position 5 is in column 0, 50 in column 1, and 500, past the last
    // stop, in column 2. The answer needs no rows, as the list is empty by now.
    EXPECT_EQ(list.ColumnAt(5), 0);
    EXPECT_EQ(list.ColumnAt(50), 1);
    EXPECT_EQ(list.ColumnAt(500), 2);
}

TEST(StaffListBox, KeysAndClicksReachTheOwner) {
    QWidget parent;
    parent.resize(300, 120);
    SystemStaffListBox list(&parent);
    list.setGeometry(10, 10, 280, 100);
    // Forty rows are far more than a list 100 pixels high can show, so the paging and end keys
    // have somewhere to scroll.
    for (int i = 0; i < 40; ++i) list.AddRow(QStringLiteral("row %1").arg(i));
    std::vector<int> codes;
    list.onScroll = [&](int code, int) { codes.push_back(code); };
    QPoint clicked;
    list.onLeftClick = [&](QPoint at, Qt::KeyboardModifiers) { clicked = at; };
    parent.show();
    list.setCurrentRow(0);
    struct Case {
        Qt::Key key;
        int code;
    };
    // The keys come in pairs that move away and back, starting from row 0, so each movement key
    // has room to move. A letter is reported as its own key code instead of a scroll code.
    for (const Case c : {Case{Qt::Key_PageDown, sb::kPageDown}, Case{Qt::Key_PageUp, sb::kPageUp}, Case{Qt::Key_End, sb::kBottom},
                         Case{Qt::Key_Home, sb::kTop}, Case{Qt::Key_Down, sb::kLineDown}, Case{Qt::Key_Up, sb::kLineUp},
                         Case{Qt::Key_A, Qt::Key_A}}) {
        codes.clear();
        QTest::keyClick(&list, c.key);
        ASSERT_FALSE(codes.empty());
        // Only the last code is compared, which allows a key to report more than one.
        EXPECT_EQ(codes.back(), c.code) << c.key;
    }
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // The click is sent in viewport coordinates but must arrive in those of the parent, so the
    // list's offset of (10, 10) and its frame have to be added.
    EXPECT_EQ(clicked, list.viewport()->mapTo(&parent, QPoint(5, 5)));
}

// A disabled row under style 0x15 is drawn grey and never highlighted; the marker column shows a
// black dot.
TEST(StaffListBox, DisabledRowsAreGreyAndNotHighlighted) {
    QWidget parent;
    SystemStaffListBox list(&parent);
    list.resize(200, 80);
    list.SetListStyle(0x15);
    list.SetTabStops({16, 100});
    list.SetMarkerColumn(0);
    list.AddRow("\tWWWWWWWW\tX");
    list.SetRowEnabled(0, false);
    // Making the disabled row current is what would normally highlight it; the pixel scan below
    // shows that it does not.
    list.setCurrentRow(0);
    EXPECT_FALSE(list.item(0)->flags() & Qt::ItemIsSelectable);
    parent.show();
    QCoreApplication::processEvents();
    QImage image(list.viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    list.viewport()->render(&image);
    const QColor highlight = list.palette().color(QPalette::Highlight);
    bool black = false;
    // Only the top 12 pixel rows are scanned, where row 0 is drawn. The dot is looked for left of
    // the first tab stop at 16, so dark pixels of the text columns cannot pass for it.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            EXPECT_NE(px, highlight);
            if (x < 16 && px.value() < 64) black = true;
        }
    EXPECT_TRUE(black);
}

}  // namespace
}  // namespace dialogs
