/*
 * Tests the drop-down combo from its pure layout arithmetic up to the complete widget. The layout
 * tests feed plain numbers to layoutComboPopup; the widget tests open the pop-up, send mouse, key
 * or scroll input to it and then read selection, text and signals back from the combo. Two tests
 * compare a long-lived object with a freshly or differently made twin after the same changes, to
 * show that kept state never goes stale. The work area is replaced by a fixed one through a global
 * hook, which the Combo fixture sets and clears.
 */
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "control_test_support.h"
#include "playback_ui/controls/control_ids.h"
#include "playback_ui/controls/vl_combo_box.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {
namespace {

// A fixed work area keeps the expected positions independent of the screen the tests run on.
const QRect kWork(0, 0, 1000, 700);

// The first three values after the name are the input; the rest is the expected layout. topIndex
// is the first item in view and barMax the largest value it can take: 20 items with 9 rows in view
// give 11.
struct LayoutCase {
    const char* name;
    QRect combo;
    int count, selection;
    QRect popup;
    int topIndex;
    bool scrolling;
    int barMax;
};

// Item height 14: the pop-up is rows x 14 + 2 high, the chosen item's centre over the field's.
const LayoutCase kLayoutCases[] = {
    // 3 rows: 44 high; item 1's centre (21) over the field's centre (110).
    {"three items", {100, 100, 80, 20}, 3, 1, {100, 89, 80, 44}, 0, false, 0},
    // 20 items, item 15: top index 11, item 15 is row 4 (centre 63); the bar widens it by 11.
    {"twenty items", {100, 300, 80, 20}, 20, 15, {100, 247, 91, 128}, 11, true, 11},
    {"first of twenty", {100, 300, 80, 20}, 20, 0, {100, 303, 91, 128}, 0, true, 11},
    // Near the bottom the pop-up is pushed up onto the work area's edge.
    {"near the bottom", {100, 680, 80, 20}, 20, 2, {100, 572, 91, 128}, 0, true, 11},
    {"near the top", {100, 0, 80, 20}, 20, 8, {100, 0, 91, 128}, 4, true, 11},
};

// The top index puts the choice on row 4 where it can, then is held between 0 and barMax: item 8
// gives 4, item 2 gives 0. The pop-up is moved into the work area afterwards, so near the top 10 -
// 63 = -53 becomes 0, and near the bottom 690 - 35 = 655 becomes 700 - 128 = 572.
TEST(ComboPopupLayout, CentresTheChosenItemOverTheField) {
    for (const LayoutCase& c : kLayoutCases) {
        PopupLayoutInput in;
        in.combo = c.combo;
        in.count = c.count;
        in.selection = c.selection;
        in.workArea = kWork;
        const PopupLayout out = layoutComboPopup(in);
        EXPECT_EQ(out.popup, c.popup) << c.name;
        EXPECT_EQ(out.topIndex, c.topIndex) << c.name;
        EXPECT_EQ(out.scrolling, c.scrolling) << c.name;
        EXPECT_EQ(out.barMax, c.barMax) << c.name;
        EXPECT_EQ(out.scrollBar.isEmpty(), !c.scrolling) << c.name;
    }
}

TEST(ComboPopupLayout, ArrowBandsOnlyWhenScrolling) {
    // The last flag asks for arrow bands. They take the place of the bar, so the width stays at 80
    // instead of growing to 91, while two bands of 12 make the pop-up 152 high and push the list
    // down to 12.
    PopupLayoutInput in{{100, 300, 80, 20}, 20, 15, 14, kWork, false, true};
    PopupLayout out = layoutComboPopup(in);
    EXPECT_EQ(out.popup.height(), 9 * 14 + 2 * 12 + 2);
    EXPECT_EQ(out.upButton, QRect(0, 0, 80, 12));
    EXPECT_EQ(out.list, QRect(0, 12, 80, 9 * 14 + 2));
    // Five items fit into the nine rows, so nothing scrolls and the band disappears.
    in.count = 5;
    out = layoutComboPopup(in);
    EXPECT_TRUE(out.upButton.isEmpty());
}

// A dialog with one combo whose items carry the data 100 + index. Item 2 is chosen at the start,
// or the last one if there are fewer than three.
struct Combo {
    explicit Combo(int items) {
        // Set before any pop-up opens, because its placement depends on the work area.
        setWorkAreaProvider([](const QWidget*) { return kWork; });
        dialog.setGeometry(50, 50, 400, 300);
        combo = new CVLComboBox;
        combo->CreateComboWindow(false, QRect(20, 20, 80, 20), &dialog, 300);
        for (int i = 0; i < items; ++i) combo->SetItemData(combo->AddString(QStringLiteral("Item %1").arg(i)), 100 + i);
        combo->SetCurSel(std::min(items - 1, 2));
        dialog.show();
        // Attached after the initial choice, so the count starts at zero whatever the set-up above
        // emits.
        spy = std::make_unique<QSignalSpy>(combo, &CVLComboBox::selectionChanged);
    }
    // The provider is global; an empty function takes the fixed area out again for tests that
    // follow.
    ~Combo() { setWorkAreaProvider({}); }
    QListWidget* list() const { return combo->Popup()->List(); }
    // The rectangle is in viewport coordinates and depends on the scroll position, so events made
    // from it go to the viewport and it is only useful once the pop-up has been laid out.
    QPoint itemCentre(int i) const { return list()->visualItemRect(list()->item(i)).center(); }
    // Members are destroyed in reverse order: the spy goes before the dialog that holds the combo
    // it watches.
    QWidget dialog;
    CVLComboBox* combo;
    std::unique_ptr<QSignalSpy> spy;
};

// Hovering moves the list's current row, here from 2 to 5, but that is only a preview. Both ways
// of closing without a pick must bring item 2 back, and with nothing changed no signal may be
// sent.
TEST(ComboBox, HoverThenEscapeOrOutsideClickRestoresWithoutSignal) {
    for (int how = 0; how < 2; ++how) {
        Combo c(20);
        QTest::mouseClick(c.combo->TextField(), Qt::LeftButton);
        ASSERT_TRUE(c.combo->Popup()->isVisible());
        test::sendMouse(c.list()->viewport(), QEvent::MouseMove, c.itemCentre(5), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(c.list()->currentRow(), 5);
        if (how == 0) QTest::keyClick(c.list(), Qt::Key_Escape);
        else c.combo->Popup()->hide();  // what a click outside a pop-up does
        EXPECT_FALSE(c.combo->Popup()->isVisible());
        EXPECT_EQ(c.combo->GetCurSel(), 2);
        EXPECT_EQ(c.combo->Text(), "Item 2");
        EXPECT_EQ(c.spy->size(), 0);
    }
}

TEST(ComboBox, APickSignalsOnceAndShowsTheItem) {
    Combo c(20);
    c.combo->ShowPopup();
    // The row is hovered first, as with a real mouse, so the list already stands on item 4 when
    // the press arrives; that move alone must not add a signal of its own.
    test::sendMouse(c.list()->viewport(), QEvent::MouseMove, c.itemCentre(4), Qt::NoButton, Qt::NoButton);
    test::press(c.list()->viewport(), c.itemCentre(4));
    test::release(c.list()->viewport(), c.itemCentre(4));
    EXPECT_FALSE(c.combo->Popup()->isVisible());
    ASSERT_EQ(c.spy->size(), 1);
    EXPECT_EQ(c.spy->at(0).at(0).toInt(), 4);
    EXPECT_EQ(c.combo->Text(), "Item 4");
    EXPECT_EQ(c.combo->GetItemData(4), 104);
    // Opening again keeps the pick.
    c.combo->ShowPopup();
    // Closing without a pick restores the choice held at opening, which must now be 4 and no
    // longer the original 2.
    c.combo->Popup()->hide();
    EXPECT_EQ(c.combo->GetCurSel(), 4);
}

// A name wider than the field shows its start and an ellipsis, and its first letter where a
// short name's text would start; one that fits shows whole.
TEST(ComboBox, ANameTooWideForTheFieldShowsItsStart) {
    Combo c(1);
    const QString name = QStringLiteral("Built-in Synthesizer");
    c.combo->SetItemData(c.combo->AddString(name), 7);
    c.combo->SetCurSel(1);
    CComboTextField* field = c.combo->TextField();
    // The text inset is taken off at both ends, which leaves the width the text may really use.
    const int room = field->width() - 2 * CComboTextField::kTextInset;
    // Text widths depend on the installed fonts, so the precondition is checked instead of
    // assumed.
    ASSERT_GT(field->fontMetrics().horizontalAdvance(name), room) << "the case needs a narrow field";
    const QString shown = field->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Bu"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), room);
    // The name's own width plus 60 leaves slack for the insets and whatever else the combo's width
    // has to hold. The field must shorten or restore its text on a resize alone, without being
    // given the text again.
    c.combo->resize(field->fontMetrics().horizontalAdvance(name) + 60, c.combo->height());
    EXPECT_EQ(field->shownText(), name);
}

// A field keeps its text's layout between paints: after any change it must paint what a field
// set up the same way paints the first time, wherever the painter puts it.
TEST(ComboBox, AFieldPaintedAgainShowsWhatAFreshOnePaints) {
    // Everything that can influence the painted result. The fields' own properties go through
    // setUp, while position and zoom exist only in the painter.
    struct Setup {
        QString text = QStringLiteral("Program 12");
        QFont font;
        Qt::Alignment alignment = Qt::AlignCenter;
        int width = 110;
        QPoint at{3, 5};
        qreal zoom = 1;
    };
    struct Step {
        const char* name;
        std::function<void(Setup&)> apply;
    };
    // The steps add up, each changing the set-up the previous one left. The larger font, for
    // instance, goes from 12 to 16 pixels and stays that way to the end; pixelSize is -1 for a
    // font sized in points, hence the other branch.
    const Step steps[] = {
        {"unchanged", [](Setup&) {}},
        {"new text", [](Setup& s) { s.text = QStringLiteral("Strings"); }},
        {"bigger font", [](Setup& s) { s.font.setPixelSize(s.font.pixelSize() > 0 ? s.font.pixelSize() + 4 : 17); }},
        {"bold font", [](Setup& s) { s.font.setBold(true); }},
        {"painted elsewhere", [](Setup& s) { s.at = QPoint(41, 17); }},
        {"painted larger", [](Setup& s) { s.zoom = 1.35; }},
        {"painted at its size again", [](Setup& s) { s.zoom = 1; }},
        {"right aligned", [](Setup& s) { s.alignment = Qt::AlignRight; }},
        {"longer text", [](Setup& s) { s.text = QStringLiteral("Bright Acoustic Piano"); }},
        {"too narrow", [](Setup& s) { s.width = 60; }},
        {"wide again, short text", [](Setup& s) {
             s.width = 110;
             s.text = QStringLiteral("Oboe");
         }},
    };
    // Handed over by address, so it is declared ahead of the fields and outlives them.
    const QBrush background(Qt::white);
    // Each setter is called on every step, also with an unchanged value, and in the same order for
    // both fields, so the two can differ only in their history.
    auto setUp = [&](CComboTextField& field, const Setup& s) {
        field.setFont(s.font);
        field.setText(s.text);
        field.setAlignment(s.alignment);
        field.resize(s.width, 18);
        field.setBackground(&background);
    };
    auto painted = [](CComboTextField& field, const Setup& s) {
        // Large enough for the widest case: a field of 110 x 18 enlarged 1.35 times at (41, 17)
        // ends near x 190 and y 42.
        QImage image(200, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        QPainter p(&image);
        p.translate(s.at);
        p.scale(s.zoom, s.zoom);
        field.Paint(p);
        return image;
    };
    Setup setup;
    setup.font = QFont(QStringLiteral("Liberation Sans"));
    setup.font.setPixelSize(12);
    CComboTextField kept;
    setUp(kept, setup);
    // Painted once before the first step, so that the field already holds a layout which the steps
    // can make out of date.
    painted(kept, setup);
    for (const Step& step : steps) {
        step.apply(setup);
        setUp(kept, setup);
        CComboTextField fresh;
        setUp(fresh, setup);
        const QImage expected = painted(fresh, setup);
        EXPECT_EQ(painted(kept, setup), expected) << step.name;
        EXPECT_EQ(painted(kept, setup), expected) << step.name << ", twice";
    }
}

TEST(ComboBox, ShownPopupScrollsToTheChoiceAndItsBarFollowsTheCodes) {
    Combo c(20);
    c.combo->SetCurSel(15);
    c.combo->ShowPopup();
    CComboPopupWnd* popup = c.combo->Popup();
    CVLScrollBar* bar = popup->ScrollBar();
    // -1 cannot be mistaken for a real result, so the checks show that both values were written.
    int min = -1, max = -1;
    bar->GetScrollRange(&min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 11);
    EXPECT_EQ(bar->GetScrollPos(), 11);
    EXPECT_EQ(popup->List()->TopIndex(), 11);
    EXPECT_TRUE(bar->isVisible());
    struct Step {
        int code, position, top;
    };
    // Each step starts from the top index the one before left, so the order matters. A page is 8,
    // one row less than the 9 in view: 10 goes to 2 and 1 goes to 9. Results are held within 0 to
    // 11, so a thumb position of 99 gives 11, and code 8 moves nothing even though it carries a
    // position.
    const Step steps[] = {{SB_LINEUP, 0, 10},  {SB_PAGEUP, 0, 2},      {SB_LINEUP, 0, 1},     {SB_PAGEUP, 0, 0},
                          {SB_LINEDOWN, 0, 1}, {SB_PAGEDOWN, 0, 9},    {SB_BOTTOM, 0, 11},    {SB_TOP, 0, 0},
                          {SB_THUMBTRACK, 7, 7}, {SB_THUMBPOSITION, 99, 11}, {8, 3, 11}};
    for (const Step& s : steps) {
        popup->HandleScroll(s.code, s.position);
        EXPECT_EQ(bar->GetScrollPos(), s.top) << "code " << s.code;
        EXPECT_EQ(popup->List()->TopIndex(), s.top) << "code " << s.code;
    }
    popup->hide();
    Combo small(3);
    small.combo->ShowPopup();
    EXPECT_FALSE(small.combo->Popup()->ScrollBar()->isVisible());
    // The two extra pixels are the same allowance the layout adds above.
    EXPECT_EQ(small.combo->Popup()->height(), 3 * small.combo->Popup()->ItemHeight() + 2);
}

TEST(ComboBox, SetCurSelOutOfRangeKeepsTheText) {
    Combo c(5);
    // Both ends just outside 0 to 4 are tried. A refused index returns -1 and leaves the earlier
    // choice in place, while an accepted one returns itself.
    EXPECT_EQ(c.combo->SetCurSel(-1), -1);
    EXPECT_EQ(c.combo->SetCurSel(5), -1);
    EXPECT_EQ(c.combo->Text(), "Item 2");
    EXPECT_EQ(c.combo->SetCurSel(3), 3);
    EXPECT_EQ(c.combo->Text(), "Item 3");
}

// The pop-up is made when first needed: whatever the combo was told before must be in its list as
// if the pop-up had been there from the start, and both must answer alike afterwards.
TEST(ComboBox, APopupMadeLateHoldsWhatAnEarlyOneWasTold) {
    struct Step {
        const char* name;
        std::function<void(CVLComboBox&)> apply;
    };
    const Step steps[] = {
        {"items and data",
         [](CVLComboBox& c) {
             // Item 4 gets 0, so a stored zero is compared as well as the non-zero values.
             for (int i = 0; i < 12; ++i) c.SetItemData(c.AddString(QStringLiteral("Part %1").arg(i)), i == 4 ? 0 : 50 + i);
         }},
        {"a choice", [](CVLComboBox& c) { c.SetCurSel(7); }},
        {"a refused choice", [](CVLComboBox& c) { c.SetCurSel(40); }},
        {"a choice again", [](CVLComboBox& c) { c.SetCurSel(9); }},
        {"item height", [](CVLComboBox& c) { c.SetItemHeight(0, 19); }},
        {"font", [](CVLComboBox& c) {
             QFont font("Liberation Sans");
             font.setPixelSize(15);
             c.setFont(font);
         }},
        {"new id", [](CVLComboBox& c) { c.SetCtrlId(410); }},
        {"emptied and refilled",
         [](CVLComboBox& c) {
             // The refill leaves items 0 and 2 without data and nothing newly chosen, so leftovers
             // of the twelve earlier items would show in the comparison.
             c.ResetContent();
             for (int i = 0; i < 3; ++i) c.AddString(QStringLiteral("Bank %1").arg(i));
             c.SetItemData(1, -5);
         }},
        {"last choice", [](CVLComboBox& c) { c.SetCurSel(2); }},
    };
    QWidget dialog;
    // Each round builds a new pair and replays the first upTo steps, from none to the whole list,
    // so the late pop-up is first made after every possible stage.
    for (std::size_t upTo = 0; upTo <= std::size(steps); ++upTo) {
        CVLComboBox* early = new CVLComboBox;
        early->CreateComboWindow(false, QRect(10, 10, 90, 20), &dialog, 400);
        // Only this combo gets its pop-up before the steps; asking the other one for it here would
        // defeat the comparison.
        early->Popup();
        CVLComboBox* late = new CVLComboBox;
        late->CreateComboWindow(false, QRect(10, 40, 90, 20), &dialog, 400);
        for (std::size_t i = 0; i < upTo; ++i) {
            steps[i].apply(*early);
            steps[i].apply(*late);
        }
        const std::string after = upTo ? steps[upTo - 1].name : "nothing";
        ASSERT_EQ(late->GetCount(), early->GetCount()) << after;
        EXPECT_EQ(late->GetCurSel(), early->GetCurSel()) << after;
        EXPECT_EQ(late->Text(), early->Text()) << after;
        // Runs from -1 up to the count itself, so the answers for an index outside the list must
        // agree too.
        for (int i = -1; i <= early->GetCount(); ++i) EXPECT_EQ(late->GetItemData(i), early->GetItemData(i)) << after << " item " << i;
        CComboPopupWnd* a = early->Popup();
        // The late pop-up is requested only now, after the combo alone has answered for count,
        // choice, text and data.
        CComboPopupWnd* b = late->Popup();
        EXPECT_EQ(b->List()->currentRow(), a->List()->currentRow()) << after;
        EXPECT_EQ(b->ItemHeight(), a->ItemHeight()) << after;
        EXPECT_EQ(b->List()->font(), a->List()->font()) << after;
        EXPECT_EQ(controlId(b->List()), controlId(a->List())) << after;
        EXPECT_EQ(controlId(b->ScrollBar()), controlId(a->ScrollBar())) << after;
        for (int i = 0; i < a->List()->count(); ++i) {
            EXPECT_EQ(b->List()->item(i)->text(), a->List()->item(i)->text()) << after;
            EXPECT_EQ(b->List()->item(i)->sizeHint(), a->List()->item(i)->sizeHint()) << after;
        }
        // Made, both go on alike.
        early->AddString(QStringLiteral("Added"));
        late->AddString(QStringLiteral("Added"));
        EXPECT_EQ(late->SetCurSel(late->GetCount() - 1), early->SetCurSel(early->GetCount() - 1)) << after;
        EXPECT_EQ(late->Text(), early->Text()) << after;
        // Removed each round, otherwise the combos would pile up in the dialog under the same ids.
        delete early;
        delete late;
    }
}

TEST(ComboBox, ReplacesADialogComboKeepingItemsDataSelectionAndFont) {
    QWidget dialog;
    auto* placeholder = new QComboBox(&dialog);
    placeholder->setGeometry(10, 40, 120, 22);
    for (int i = 0; i < 4; ++i) placeholder->addItem(QStringLiteral("Port %1").arg(i), QVariant::fromValue<qintptr>(i * 16));
    placeholder->setCurrentIndex(2);
    QFont font("Liberation Sans");
    font.setPixelSize(13);
    placeholder->setFont(font);
    setControlId(placeholder, 1043);
    auto* combo = new CVLComboBox;
    ASSERT_TRUE(combo->ReplaceComboBox(1043, &dialog));
    EXPECT_EQ(findControl(&dialog, 1043), combo);
    // The placeholder stays in the dialog but gives up its id, 1043 becoming 521, so that a lookup
    // of 1043 can find only the new combo. The text field's id is derived from it as well: 2 x
    // 1043 + 1 = 2087.
    EXPECT_EQ(controlId(placeholder), 1043 >> 1);
    EXPECT_TRUE(placeholder->isHidden());
    EXPECT_EQ(combo->geometry(), QRect(10, 40, 120, 22));
    EXPECT_EQ(combo->GetCount(), 4);
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->Text(), "Port 2");
    // The placeholder's data was stored as i * 16, so item 3 must still carry 48.
    EXPECT_EQ(combo->GetItemData(3), 48);
    EXPECT_EQ(combo->font().pixelSize(), 13);
    EXPECT_EQ(combo->Popup()->List()->font().pixelSize(), 13);
    EXPECT_EQ(controlId(combo->TextField()), 2 * 1043 + 1);
    // Neither a missing combo nor one without an id can be replaced.
    new QComboBox(&dialog);
    CVLComboBox other;
    EXPECT_FALSE(other.ReplaceComboBox(7, &dialog));
    EXPECT_FALSE(other.ReplaceComboBox(0, &dialog));
}

}  // namespace
}  // namespace playback_ui
