/*
 * Tests the bitmap scroll bar and its 32-bit variant through the codes they send. Input turns into
 * scrolled(code, position) signals, but the bar does not move itself: the thumb changes place only
 * when the receiver answers with SetScrollPos, which the tests leave out or connect as they need.
 * Auto-repeat runs on hand-stepped ticks, so the factory for them has to exist before the bar is
 * made. The Bar fixture records the signals, and codes() turns them into pairs to compare.
 */
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "control_test_support.h"
#include <QScrollBar>

#include "playback_ui/controls/control_bitmap_cache.h"
#include "playback_ui/controls/control_ids.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {
namespace {

using test::ManualTickFactory;

// A horizontal bar 200 x 20 whose thumb (12 wide) travels the whole width: travel 188.
struct Bar {
    explicit Bar(int min = 0, int max = 100, int pos = 50, int width = 200) {
        parent.resize(400, 100);
        bar = new CVLScrollBar;
        bar->Create(Qt::Horizontal, QRect(10, 10, width, 20), &parent, 7);
        // The channel is the whole widget, so a width of 200 leaves 200 - 12 = 188 pixels of
        // travel, and a width of 12 leaves none.
        EXPECT_TRUE(bar->SetBitmaps(kBmpSlider, kBmpSliderThumb, 0, 0, width, 20, kBmpSliderMask, kBmpSliderThumbMask));
        // The range comes first because SetScrollPos clamps to it.
        bar->SetScrollRange(min, max);
        bar->SetScrollPos(pos);
        parent.show();
        // Attached last, so that only what a test itself causes is recorded.
        spy = std::make_unique<QSignalSpy>(bar, &CVLScrollBar::scrolled);
    }
    std::vector<std::pair<int, int>> codes() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& args : *spy) out.emplace_back(args.at(0).toInt(), args.at(1).toInt());
        return out;
    }
    QWidget parent;
    CVLScrollBar* bar;
    std::unique_ptr<QSignalSpy> spy;
};

TEST(ScrollBar, ThumbFollowsPositionAndPositionFollowsOnlyTheParent) {
    Bar b;
    EXPECT_EQ(b.bar->Thumb().left, 94);  // 188 * 50 / 100
    EXPECT_EQ(b.bar->Thumb().width(), 12);
    // The return value is the position before the call, here 50, and on the next call 100.
    EXPECT_EQ(b.bar->SetScrollPos(100), 50);
    EXPECT_EQ(b.bar->Thumb().left, 188);
    EXPECT_EQ(b.bar->SetScrollPos(500), 100);  // clamped to the range
    EXPECT_EQ(b.bar->GetScrollPos(), 100);
    // A new range leaves the thumb where it was until the parent sets the position.
    b.bar->SetScrollRange(0, 1000);
    EXPECT_EQ(b.bar->Thumb().left, 188);
    b.bar->SetScrollPos(100);
    EXPECT_EQ(b.bar->Thumb().left, 19);  // 188 * 100 / 1000 = 18.8
}

// Ticks after which the repeat fires: 7, then 3 more, then every tick.
TEST(ScrollBar, ChannelPressRepeatsWithTheAcceleratingRhythm) {
    ManualTickFactory ticks;
    struct Case {
        QPoint press;
        int code;
    };
    // The thumb covers 94 to 106, so 20 lies before it and 180 after it. Nothing answers the
    // signals here, so the thumb stays put and the repeat is not cut short by reaching the cursor.
    for (const Case c : {Case{{20, 10}, SB_LINEUP}, Case{{180, 10}, SB_LINEDOWN}}) {
        Bar b;
        test::press(b.bar, c.press);
        ASSERT_EQ(b.codes(), (std::vector<std::pair<int, int>>{{c.code, 0}})) << "sent at once";
        std::vector<int> firedAt;
        for (int tick = 1; tick <= 14; ++tick) {
            const int before = b.spy->size();
            // Stepped one tick at a time so that each signal can be tied to the tick that caused
            // it. last() refers to a source belonging to the newest bar and is used only while
            // that bar lives.
            ticks.last().step();
            if (b.spy->size() > before) firedAt.push_back(tick);
        }
        EXPECT_EQ(firedAt, (std::vector<int>{7, 10, 11, 12, 13, 14}));
        for (const auto& sent : b.codes()) {
            EXPECT_EQ(sent, std::make_pair(c.code, 0));
        }
        test::release(b.bar, c.press);
        EXPECT_FALSE(ticks.last().running());
    }
}

TEST(ScrollBar, RepeatStopsWhereTheThumbReachesTheCursor) {
    ManualTickFactory ticks;
    Bar b;
    // The parent steps the position by 10 per line, as the consoles do.
    QObject::connect(b.bar, &CVLScrollBar::scrolled, [&](int code, int) {
        if (code == SB_LINEUP) b.bar->SetScrollPos(b.bar->GetScrollPos() - 10);
    });
    test::press(b.bar, {40, 10});
    // Far more ticks than needed: the position goes 50, 40, 30, 20 and the thumb's left edge 94,
    // 75, 56, 38, where the thumb covers the cursor at 40.
    ticks.last().step(100);
    EXPECT_LE(b.bar->Thumb().left, 40);
    EXPECT_GT(b.bar->Thumb().left + 19, 40);  // one step of 18.8 pixels beyond
    const int sent = b.spy->size();
    ticks.last().step(20);
    EXPECT_EQ(b.spy->size(), sent) << "nothing more once the thumb is under the cursor";
    EXPECT_TRUE(ticks.last().running()) << "the timer keeps running until release";
}

TEST(ScrollBar, LeavingPausesReturningResumesAndStopsEndIt) {
    ManualTickFactory ticks;
    {
        Bar b;
        test::press(b.bar, {20, 10});
        test::moveHeld(b.bar, {20, 60});  // outside the bar
        ticks.last().step(30);
        EXPECT_EQ(b.spy->size(), 1);
        test::moveHeld(b.bar, {20, 10});
        // Had the 30 ticks outside been counted, a signal would have come at the first tick back
        // inside; instead the full wait of 7 is still due.
        ticks.last().step(7);
        EXPECT_EQ(b.spy->size(), 2) << "the count goes on where it paused";
        // Released outside the bar, which must end the repeat just as a release inside does.
        test::release(b.bar, {20, 60});
        ticks.last().step(30);
        EXPECT_EQ(b.spy->size(), 2);
    }
    for (int how = 0; how < 2; ++how) {
        Bar b;
        test::press(b.bar, {20, 10});
        if (how == 0) b.bar->setEnabled(false);
        else {
            QEvent deactivate(QEvent::ActivationChange);
            // Sent straight to the bar, so the case does not depend on the desktop really changing
            // the active window.
            QApplication::sendEvent(b.bar, &deactivate);
        }
        EXPECT_FALSE(ticks.last().running());
    }
}

TEST(ScrollBar, ThumbClickAndDragReportTheirCodes) {
    {
        Bar b;
        test::press(b.bar, {100, 10});
        test::release(b.bar, {100, 10});
        // A click without movement reports the final position only, with no track code before it.
        EXPECT_EQ(b.codes(), (std::vector<std::pair<int, int>>{{SB_THUMBPOSITION, 50}}));
    }
    Bar b;
    test::press(b.bar, {100, 10});  // grabbed 6 pixels into the thumb
    // The first move reports even though the thumb has not moved: 94 * 100 / 188 = 50. After that
    // a report needs a new position, so of the two moves to 101 only one counts (95 gives 50.5,
    // rounded to 51).
    test::moveHeld(b.bar, {100, 10});
    test::moveHeld(b.bar, {101, 10});  // same position under the thumb as the step before? 95 -> 51
    test::moveHeld(b.bar, {101, 10});
    test::moveHeld(b.bar, {400, 10});  // beyond the channel: the thumb stops at its end
    test::moveHeld(b.bar, {-50, 10});
    test::release(b.bar, {-50, 10});
    EXPECT_EQ(b.codes(), (std::vector<std::pair<int, int>>{
                             {SB_THUMBTRACK, 50}, {SB_THUMBTRACK, 51}, {SB_THUMBTRACK, 100}, {SB_THUMBTRACK, 0},
                             {SB_THUMBPOSITION, 0}}));
    // The signals ended at 0, but nobody called SetScrollPos.
    EXPECT_EQ(b.bar->GetScrollPos(), 50) << "a drag never stores its position";
}

TEST(ScrollBar, DegenerateRangesAndThumbsNeverDivide) {
    {
        Bar b(10, 10, 10);  // max <= min: thumb in the middle, drags report min
        EXPECT_EQ(b.bar->Thumb().left, 94);
        test::press(b.bar, {100, 10});
        test::moveHeld(b.bar, {150, 10});
        test::release(b.bar, {150, 10});
        for (const auto& sent : b.codes()) {
            EXPECT_EQ(sent.second, 10);
        }
    }
    Bar b(0, 100, 50, 12);  // the thumb fills its channel: no travel
    EXPECT_EQ(b.bar->Thumb().left, 0);
    // With no travel there is nothing to divide by, so the range's minimum is the answer. The
    // release below therefore reports 0 although the stored position is 50.
    EXPECT_EQ(b.bar->PositionFromThumb(0), 0);
    test::press(b.bar, {5, 10});
    test::release(b.bar, {5, 10});
    EXPECT_EQ(b.codes(), (std::vector<std::pair<int, int>>{{SB_THUMBPOSITION, 0}}));
}

TEST(ScrollBar, KeysAndWheelSendLineCodesOnly) {
    Bar b;
    QTest::keyClick(b.bar, Qt::Key_Left);
    QTest::keyClick(b.bar, Qt::Key_Down);
    QTest::keyClick(b.bar, Qt::Key_PageUp);
    QTest::keyClick(b.bar, Qt::Key_Home);
    // The pixel delta is left empty, and an angle delta of 120 is one notch upwards, which counts
    // as one line up.
    QWheelEvent up(QPointF(50, 10), QPointF(b.bar->mapToGlobal(QPoint(50, 10))), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(b.bar, &up);
    // Five inputs give three codes: Page Up and Home send nothing, while the Down key works on a
    // horizontal bar too.
    EXPECT_EQ(b.codes(), (std::vector<std::pair<int, int>>{{SB_LINEUP, 0}, {SB_LINEDOWN, 0}, {SB_LINEUP, 0}}));
    EXPECT_EQ(b.bar->GetScrollPos(), 50);
}

TEST(ScrollBar, ReplacesADialogBarAndAnswersToItsId) {
    QWidget dialog;
    auto* placeholder = new QScrollBar(Qt::Vertical, &dialog);
    placeholder->setGeometry(5, 5, 16, 120);
    placeholder->setRange(0, 40);
    placeholder->setValue(30);
    setControlId(placeholder, 1200);
    auto* bar = new CVLScrollBar;
    ASSERT_TRUE(bar->ReplaceScrollBar(placeholder));
    EXPECT_EQ(findControl(&dialog, 1200), bar);
    // The placeholder's id is doubled to free 1200 for the new bar; the placeholder itself remains
    // in the dialog, hidden.
    EXPECT_EQ(controlId(placeholder), 2400);
    EXPECT_TRUE(placeholder->isHidden());
    // Orientation, geometry and position are taken from the placeholder, so the caller sets none
    // of them.
    EXPECT_FALSE(bar->IsHorizontal());
    EXPECT_EQ(bar->geometry(), QRect(5, 5, 16, 120));
    EXPECT_EQ(bar->GetScrollPos(), 30);
    EXPECT_FALSE(CVLScrollBar().ReplaceScrollBar(nullptr));
}

TEST(ConsoleScrollBar, FoldsThirtyTwoBitValuesByAShift) {
    QWidget parent;
    CConsoleScrollBar bar;
    bar.Create(Qt::Horizontal, QRect(0, 0, 200, 20), &parent, 1);
    struct Case {
        int max, shift, pos, basePos;
    };
    // The shift is the smallest that brings the maximum down to 32767 or less: 100000 >> 1 is
    // 50000 and still too large, >> 2 is 25000. For 1 << 30, a shift of 15 would give 32768, one
    // too many, so it is 16.
    for (const Case c : {Case{100000, 2, 50000, 12500}, Case{32767, 0, 1000, 1000}, Case{65535, 1, 65535, 32767},
                         Case{1 << 30, 16, 1 << 29, 1 << 13}}) {
        bar.SetScrollRange(0, c.max);
        EXPECT_EQ(bar.Shift(), c.shift) << c.max;
        bar.SetScrollPos(c.pos);
        // The qualified call reads the folded position held by the base. The bar's own getter
        // shifts it back and so loses the low bits: 65535 comes back as 65534.
        EXPECT_EQ(bar.CVLScrollBar::GetScrollPos(), c.basePos) << c.max;
        EXPECT_EQ(bar.GetScrollPos(), c.basePos << c.shift) << c.max;
    }
}

TEST(ScrollBar, RepaintsOnlyWhenSomethingChanged) {
    Bar b;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b.parent));
    QApplication::processEvents();
    test::PaintCounter paints(b.bar);
    b.bar->SetScrollPos(50);
    test::press(b.bar, {100, 10});
    test::moveHeld(b.bar, {100, 10});  // no movement: no repaint, and a first track report only
    QApplication::processEvents();
    EXPECT_EQ(paints.count, 0);
    b.bar->SetScrollPos(60);
    // No events are processed before this check, so the paint has to happen within SetScrollPos
    // itself and not be posted for later.
    EXPECT_EQ(paints.count, 1);
}

TEST(ScrollBar, PaintsBackgroundAndThumbFromTheCache) {
    Bar b;
    const QImage shot = b.bar->grab().toImage();
    // The knob is light, the slot dark: the thumb's middle is lighter than the slot's.
    const QColor knob = shot.pixelColor(b.bar->Thumb().left + 3, 10);
    // x 30 lies well before the thumb, which starts at 94, so this pixel belongs to the slot.
    const QColor slot = shot.pixelColor(30, 10);
    EXPECT_GT(knob.lightness(), slot.lightness() + 60);
}

}  // namespace
}  // namespace playback_ui
