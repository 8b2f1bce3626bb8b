/*
 * Exercises the bitmap cache, the push and toggle buttons and the value label with real widgets,
 * comparing pointers, pixels and reported states. The cache is one shared instance, so a picture
 * loaded by one test can still be there in a later one; the tests check that lookups repeat, not
 * that the cache starts empty. Button faces are judged by grabbing the widget into an image,
 * clicks are fed in as hand-made mouse events, and repaints are counted by an event filter once
 * pending paints have been flushed.
 */
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "control_test_support.h"
#include "playback_ui/controls/bitmap_buttons.h"
#include "playback_ui/controls/control_bitmap_cache.h"
#include "playback_ui/controls/control_ids.h"

namespace playback_ui {
namespace {

TEST(ControlBitmapCache, OnePixmapPerIdAndNothingStoredForMissingOnes) {
    auto& cache = ControlBitmapCache::instance();
    QSize size;
    const QPixmap* first = cache.GetBitmap(kBmpListBar, &size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(size, QSize(13, 100));
    EXPECT_EQ(cache.GetBitmap(kBmpListBar), first);
    // The variable still holds 13 x 100 from the first lookup, so reading 13 x 13 next shows that
    // the size is written on each successful call.
    EXPECT_EQ(cache.GetBitmap(kBmpListBarThumb, &size) != nullptr, true);
    EXPECT_EQ(size, QSize(13, 13));
    // Asked twice because a miss stored as an empty entry could come back as a non-null pointer
    // the second time.
    EXPECT_EQ(cache.GetBitmap(12345), nullptr);
    EXPECT_EQ(cache.GetBitmap(12345), nullptr);
    EXPECT_EQ(cache.GetCursor(kCursorComboField), cache.GetCursor(kCursorComboField));
    EXPECT_EQ(cache.GetCursor(12345), nullptr);
    // A masked picture is composed once: clear where the mask is white, opaque inside.
    const QPixmap* masked = cache.GetMasked(kBmpSliderThumb, kBmpSliderThumbMask);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(cache.GetMasked(kBmpSliderThumb, kBmpSliderThumbMask), masked);
    const QImage thumb = masked->toImage();
    EXPECT_EQ(qAlpha(thumb.pixel(thumb.width() / 2, thumb.height() / 2)), 255);
    const QImage slot = cache.GetMasked(kBmpSlider, kBmpSliderMask)->toImage();
    EXPECT_EQ(qAlpha(slot.pixel(0, 0)), 0);  // outside the rounded end
}

// A picture stretched to a control's size is kept; drawn, it must give the very pixels of the
// picture stretched in place, wherever and however the painter draws.
TEST(ControlBitmapCache, AKeptStretchPaintsAsTheStretchInPlace) {
    // Every pixel differs and most are partly transparent, so any shifted or blended pixel shows.
    QImage source(23, 9, QImage::Format_ARGB32_Premultiplied);
    // Red and green stay within a byte (at most 242 and 224), blue is masked to one, and alpha
    // runs from 40 to 255: at x 22, y 8 it is 40 + 302 % 216 = 126. The colour is premultiplied
    // first because setPixel stores the value as given and this image format expects it so.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qPremultiply(qRgba(x * 11, y * 28, (x * y * 7) & 255, 40 + (x * 9 + y * 13) % 216)));
    auto& cache = ControlBitmapCache::instance();
    const QPixmap pictures[] = {QPixmap::fromImage(source), *cache.GetMasked(kBmpSlider, kBmpSliderMask)};
    // The clip is set after the transform, so target and clip are both in the painter's scaled
    // coordinates. The shift is applied before the scale and therefore counts in image pixels.
    struct Case {
        const char* name;
        QRect target;
        QPoint shift;
        QRect clip;  // none when empty
        qreal scale = 1, opacity = 1;
    };
    // At scale 1.5 the corner (1, 1) lands on 1.5, between two pixels, and 60 x 12 covers 90 x 18;
    // a stretch made for the unscaled size would be resampled a second time.
    const Case cases[] = {
        {"wider", {4, 3, 110, 20}, {0, 0}, {}},
        {"narrower and shifted", {2, 5, 17, 9}, {13, 7}, {}},
        {"taller", {0, 0, 23, 31}, {3, 1}, {}},
        {"clipped", {5, 2, 70, 24}, {1, 2}, {30, 0, 20, 40}},
        {"at half a pixel", {1, 1, 60, 12}, {0, 0}, {}, 1.5},
        {"half opaque", {1, 1, 60, 12}, {0, 0}, {}, 1, 0.5},
    };
    for (const QPixmap& picture : pictures) {
        for (const Case& c : cases) {
            auto paint = [&](bool kept) {
                QImage image(160, 64, QImage::Format_ARGB32_Premultiplied);
                image.fill(QColor(90, 140, 60));
                QPainter p(&image);
                p.translate(c.shift);
                p.scale(c.scale, c.scale);
                p.setOpacity(c.opacity);
                if (!c.clip.isEmpty()) p.setClipRect(c.clip);
                if (kept) blitOrStretch(p, c.target, picture);
                else p.drawPixmap(c.target, picture);
                return image;
            };
            const QImage inPlace = paint(false);
            // Painted twice on purpose: the first call may have to make the stretch, the second
            // can reuse it, and both must equal the reference.
            EXPECT_EQ(paint(true), inPlace) << c.name;
            EXPECT_EQ(paint(true), inPlace) << c.name << ", kept";
        }
    }
}

// grab renders the widget directly, so the caller need not wait for a window to be exposed.
QImage shown(QWidget& w) { return w.grab().toImage(); }

TEST(BitmapPushButton, ShowsTheFaceOfItsStateAndFallsBackWhenDisabled) {
    QWidget parent;
    // The six ids are three up/pressed pairs, giving states 0 to 2. The button is declared after
    // its parent, so it is destroyed first and the parent does not try to delete a stack object.
    CBitmapPushButton button(QStringLiteral("Play"), QRect(0, 0, 28, 22), &parent, 20, kBmpPlayUp, kBmpPlayPressed,
                             kBmpPlay1Up, kBmpPlay1Pressed, kBmpPlay2Up, kBmpPlay2Pressed);
    EXPECT_TRUE(button.isHidden());
    EXPECT_TRUE(button.SetMaskBitmap(kBmpTransportMask));
    EXPECT_TRUE(button.SetDisabledBitmaps(kBmpStopUp));
    parent.show();
    button.show();
    // One past the last state: it is refused and the current state stays.
    button.SetState(3);
    EXPECT_EQ(button.State(), 0);
    button.SetState(2);
    EXPECT_EQ(button.State(), 2);
    const QImage playing = shown(button);
    button.setEnabled(false);
    const QImage disabled = shown(button);
    button.SetState(0);
    EXPECT_EQ(shown(button), disabled) << "state 2 has no disabled face: state 0's is shown";
    // Without this, the equality above would also hold for a button that ignored being disabled
    // and of which both faces looked alike.
    EXPECT_NE(disabled, playing);
    EXPECT_FALSE(CBitmapPushButton().SetBitmaps(kBmpPlayUp, 999));
}

TEST(BitmapPushButton, AttachesToADialogButtonById) {
    QWidget dialog;
    auto* placeholder = new QPushButton(QStringLiteral("Rewind"), &dialog);
    placeholder->setGeometry(4, 4, 28, 22);
    setControlId(placeholder, 1010);
    auto* button = new CBitmapPushButton;
    ASSERT_TRUE(button->AttachDlgItem(1010, &dialog));
    // The id has to move along with the geometry, since the placeholder is only hidden and still a
    // child of the dialog.
    EXPECT_EQ(findControl(&dialog, 1010), button);
    EXPECT_EQ(button->geometry(), QRect(4, 4, 28, 22));
    EXPECT_TRUE(placeholder->isHidden());
    EXPECT_FALSE(CBitmapPushButton().AttachDlgItem(1011, &dialog));
}

TEST(BitmapToggleButton, EveryPressFlipsItAlsoTheSecondOfADoubleClick) {
    QWidget parent;
    auto* toggle = new CBitmapToggleButton(QString(), QRect(0, 0, 14, 14), &parent, 5, kBmpLockUp, kBmpLockPressed);
    toggle->show();
    parent.show();
    const QPoint c(7, 7);
    test::press(toggle, c);
    test::release(toggle, c);
    EXPECT_TRUE(toggle->IsDown());
    // Qt delivers the second press of a double click as this event instead of a press, so a toggle
    // handling presses alone would stay down here.
    test::sendMouse(toggle, QEvent::MouseButtonDblClick, c, Qt::LeftButton);
    test::release(toggle, c);
    EXPECT_FALSE(toggle->IsDown());
}

TEST(ControlsRepaint, UnchangedStatesPaintNothing) {
    QWidget parent;
    parent.resize(100, 100);
    auto* toggle = new CBitmapToggleButton(QString(), QRect(0, 0, 14, 14), &parent, 5, kBmpLockUp, kBmpLockPressed);
    toggle->show();
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QApplication::processEvents();
    // Counting starts only after the window's first paints are done; the toggle is then in state 0
    // and up, so the next two calls change nothing.
    test::PaintCounter paints(toggle);
    toggle->SetState(0);
    toggle->SetDown(false);
    QApplication::processEvents();
    EXPECT_EQ(paints.count, 0);
    toggle->SetDown(true);
    QApplication::processEvents();
    EXPECT_EQ(paints.count, 1);
}

TEST(ConsoleValueLabel, NumbersFromOneAndTextColourByBrightness) {
    struct Case {
        int value;
        const char* text;
    };
    // Values count from 0 and are shown from 1, padded to two characters: 8 gives " 9", 9 gives
    // "10". -1 gives no text.
    for (const Case c : {Case{0, " 1"}, Case{-1, ""}, Case{8, " 9"}, Case{9, "10"}, Case{998, "999"}})
        EXPECT_EQ(CConsoleValueLabel::TextOf(c.value), QString::fromLatin1(c.text)) << c.value;
    struct Colour {
        QColor background, text;
    };
    // The first two backgrounds differ only in blue, yet the text flips from white to black, so
    // the largest channel alone cannot decide.
    for (const Colour c : {Colour{QColor(128, 128, 0), Qt::white}, Colour{QColor(128, 128, 128), Qt::black},
                           Colour{QColor(0, 0, 255), Qt::white}, Colour{QColor(255, 255, 0), Qt::black}})
        EXPECT_EQ(CConsoleValueLabel::TextColorOn(c.background), c.text) << c.background.name().toStdString();

    QWidget parent;
    auto* label = new CConsoleValueLabel;
    ASSERT_TRUE(label->CreateLabel(3, QColor(20, 40, 160), QRect(0, 0, 24, 18), &parent, 77));
    EXPECT_EQ(label->text(), " 4");
    EXPECT_EQ(label->m_clrText, QColor(Qt::white));
    EXPECT_EQ(label->font().pixelSize(), 12);
    const QImage shot = label->grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(20, 40, 160));
    label->SetColor(QColor(250, 250, 250));
    EXPECT_EQ(label->m_clrText, QColor(Qt::black));
}

}  // namespace
}  // namespace playback_ui
