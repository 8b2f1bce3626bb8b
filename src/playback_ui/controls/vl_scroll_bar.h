// A scroll bar or slider drawn from pictures: a slot and a knob. Towards its parent it behaves
// like a standard scroll bar: it reports line steps and thumb moves with the standard codes, and
// its position changes only when the parent sets it, which also snaps the thumb into place.
#pragma once

#include <QAbstractSlider>

#include "playback_ui/controls/auto_repeat_timer.h"

class QPixmap;
class QScrollBar;

namespace playback_ui {

// The codes of scrolled(); only the first two and the two thumb codes are ever sent by the bar.
enum ScrollCode {
    SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7,
};

// Edges as the drawing code keeps them: right and bottom exclusive.
struct Edges {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(QPoint p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    bool operator==(const Edges&) const = default;
};

class CVLScrollBar : public QAbstractSlider, public CAutoRepeatTimer {
    Q_OBJECT
public:
    explicit CVLScrollBar(QWidget* parent = nullptr);

    // Creates the bar at `rect` of `parent` with the dialog id.
    bool Create(Qt::Orientation orientation, const QRect& rect, QWidget* parent, int id);
    // Lays the bar over a dialog's scroll bar: it takes that bar's place, id, orientation, range
    // and position; the covered bar is hidden and keeps the id 2 x id.
    bool ReplaceScrollBar(QScrollBar* existing);
    // Background and thumb are required, the others optional (0). True when every picture asked
    // for exists; the others are set all the same.
    bool SetBitmaps(unsigned background, unsigned thumb, int channelLeft, int channelTop, int channelRight,
                    int channelBottom, unsigned backgroundMask = 0, unsigned thumbMask = 0,
                    unsigned disabledBackground = 0, unsigned disabledThumb = 0);

    // Returns the previous position; the thumb moves to the new one and is repainted when it moved.
    int SetScrollPos(int position, bool redraw = true);
    int GetScrollPos() const { return value(); }
    void GetScrollRange(int* min, int* max) const;
    // Does not move the thumb: the parent sets the position afterwards.
    void SetScrollRange(int min, int max, bool redraw = true);

    int PositionFromThumb(int leadingEdge) const;
    int ThumbFromPosition() const;
    Edges Thumb() const { return m_thumb; }
    Edges Channel() const { return m_channel; }
    bool IsHorizontal() const { return orientation() == Qt::Horizontal; }
    // The whole bar at the painter's origin: background, pictures and thumb.
    void PaintScrollBar(QPainter& p) const;

    const QBrush* m_pbrBackground = nullptr;
    QColor m_clrBackground = QColor(0, 0, 0);

Q_SIGNALS:
    // WM_HSCROLL / WM_VSCROLL: the code and, for the thumb codes, the position.
    void scrolled(int code, int position);

protected:
    void OnRepeat() override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;
    void sliderChange(SliderChange) override {}

private:
    void applyClientSize(QSize size);
    void notify(int code, int position);
    int axis(QPoint p) const { return IsHorizontal() ? p.x() : p.y(); }
    int channelStart() const { return IsHorizontal() ? m_channel.left : m_channel.top; }
    int channelEnd() const { return IsHorizontal() ? m_channel.right : m_channel.bottom; }
    int thumbLength() const { return IsHorizontal() ? m_home.width() : m_home.height(); }
    int travel() const { return channelEnd() - channelStart() - thumbLength(); }
    void placeThumb(int leadingEdge);
    bool moveThumb(QPoint mouse);  // true when the thumb moved

    bool m_repeatTowardsMinimum = false;
    QSize m_client;
    Edges m_channel, m_home, m_thumb;
    int m_grabOffset = 0;
    int m_lastTracked = 0;
    bool m_dragging = false;
    QPoint m_lastMouse;
    QSize m_backgroundSize;
    unsigned m_background = 0, m_thumbBmp = 0, m_backgroundMask = 0, m_thumbMask = 0;
    unsigned m_disabledBackground = 0, m_disabledThumb = 0;
};

// A bar whose range and position are 32-bit values, folded into the 15-bit range of the base
// by a right shift.
class CConsoleScrollBar : public CVLScrollBar {
    Q_OBJECT
public:
    using CVLScrollBar::CVLScrollBar;
    void SetScrollRange(int min, int max, bool redraw = true);
    int SetScrollPos(int position, bool redraw = true);
    void GetScrollRange(int* min, int* max) const;
    int GetScrollPos() const;
    int Shift() const { return m_shift; }

private:
    int m_shift = 0;
};

}  // namespace playback_ui
