// The pictures and cursors of the console controls, by resource id, made on first request and
// kept for the whole run, so that every control showing the same picture shares one pixmap.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

class QPainter;

namespace playback_ui {

// Picture ids.
enum : unsigned {
    kBmpUnrollUp = 148, kBmpUnrollMask = 149, kBmpUnrollPressed = 150,
    kBmpListUpPressed = 151, kBmpListUp = 152, kBmpListDownPressed = 153, kBmpListDown = 154,
    kBmpListUpDisabled = 155, kBmpListDownDisabled = 156,
    kBmpRewindUp = 20792, kBmpRewindPressed = 20793,
    kBmpPlayUp = 20794, kBmpPlay1Up = 20795, kBmpPlay1Pressed = 20796, kBmpPlayPressed = 20797,
    kBmpPlay2Up = 20798, kBmpPlay2Pressed = 20799,
    kBmpStopUp = 20800, kBmpStop1Up = 20801, kBmpStop1Pressed = 20802, kBmpStopPressed = 20803,
    kBmpTransportMask = 20804,
    kBmpRecordUp = 20805, kBmpRecord1Up = 20806, kBmpRecord1Pressed = 20807, kBmpRecordPressed = 20808,
    kBmpSliderMask = 20809, kBmpSlider = 20810, kBmpSliderThumbMask = 20811, kBmpSliderThumb = 20812,
    kBmpLockMask = 20813, kBmpLockPressed = 20814, kBmpLockUp = 20815,
    kBmpListBar = 20817, kBmpListBarThumb = 20819,
};
// Cursor ids.
enum : unsigned { kCursorComboField = 219 };

class ControlBitmapCache {
public:
    // The picture with that id, null for an id that has none (nothing is stored then, so the id is
    // tried again next time). `size` receives its size in logical pixels.
    const QPixmap* GetBitmap(unsigned id, QSize* size = nullptr);
    // The picture cut out by its mask (black in the mask keeps the picture, white is clear): the
    // two pictures the program draws one over the other, composed once into one with alpha.
    const QPixmap* GetMasked(unsigned id, unsigned maskId);
    const QCursor* GetCursor(unsigned id);
    // `pixmap` stretched to `size` as a painter stretches it into a rectangle of that size, kept
    // per picture and size: a bar wider than its face paints the stretched face on every move.
    const QPixmap* GetStretched(const QPixmap& pixmap, QSize size);
    void FreeAll();

    static ControlBitmapCache& instance();

private:
    std::map<unsigned, QPixmap> m_bitmaps;
    std::map<std::pair<unsigned, unsigned>, QPixmap> m_masked;
    std::map<unsigned, QCursor> m_cursors;
    std::map<std::tuple<qint64, int, int>, QPixmap> m_stretched;
};

// Draws a control picture from its vector description at the given device pixel ratio; a null
// image for an unknown id.
QImage drawControlFace(unsigned id, qreal devicePixelRatio);

// Paints `pixmap` into `target`: unscaled when the sizes match, otherwise stretched from its
// whole area.
void blitOrStretch(QPainter& p, const QRect& target, const QPixmap& pixmap);

}  // namespace playback_ui
