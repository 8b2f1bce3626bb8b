/*
 * Stores a window's rectangle under a setting id and puts it back inside the desktop work area. Qt
 * rectangles are turned into platform ones for fitting and storing, then back again for placing. A
 * frame placed before the window is shown also stays on the window as a property, which
 * KeepFrameInWorkArea uses once and clears.
 */
#include "app/window_rect.h"

#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "platform/ui/desktop.h"
#include "platform/settings.h"

namespace app {
namespace {

// The right edge is left plus width because QRect::right() answers one less than that.
platform::Rect toRect(const QRect& q) { return {q.left(), q.top(), q.left() + q.width(), q.top() + q.height()}; }
QRect toQRect(const platform::Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// The frame asked for before the window was shown, applied again once the frame's size is known.
constexpr const char* kPendingFrameProperty = "qvPendingFrame";

}  // namespace

platform::Rect FitRectInArea(const platform::Rect& r, const platform::Rect& area) {
    const std::int32_t width = std::min(r.width(), area.width());
    const std::int32_t height = std::min(r.height(), area.height());
    // The size is cut first, so the upper limit cannot fall below area.left. With an area from 0
    // to 1920, a rectangle from 1800 to 2200 keeps its width of 400 and moves to 1520.
    const std::int32_t left = std::clamp(r.left, area.left, area.right - width);
    const std::int32_t top = std::clamp(r.top, area.top, area.bottom - height);
    return {left, top, left + width, top + height};
}

void PlaceWindowFrame(QWidget* window, const QRect& frame) {
    const QRect client = window->geometry();
    const QRect outer = window->frameGeometry();
    const QSize borders = outer.size() - client.size();
    // move() places a top-level window by its frame; setGeometry() would place its client area.
    window->move(frame.topLeft());
    // A frame smaller than its own borders would give a negative client size, so each side stays
    // at least 1.
    window->resize((frame.size() - borders).expandedTo(QSize(1, 1)));
    window->setProperty(kPendingFrameProperty, window->isVisible() ? QVariant() : QVariant(frame));
}

void KeepFrameInWorkArea(QWidget* window) {
    if (!window->isWindow() || window->isMaximized() || window->isMinimized() || window->isFullScreen()) return;
    const QVariant pending = window->property(kPendingFrameProperty);
    const platform::Rect frame = toRect(window->frameGeometry());
    const platform::Rect wanted = pending.isValid() ? toRect(pending.toRect()) : frame;
    const platform::Rect fitted = FitRectInArea(wanted, platform::GetDesktopWorkRect());
    // Without a pending frame this compares the frame with its own fitted copy, so a window
    // already inside the area is not touched.
    if (!(fitted == frame)) PlaceWindowFrame(window, toQRect(fitted));
    window->setProperty(kPendingFrameProperty, QVariant());
}

bool RestoreWindowRect(std::uint32_t id, QWidget* window) {
    platform::Rect r;
    if (!platform::GetSettingRect(id, r) || r.isEmpty()) return false;
    r = FitRectInArea(r, platform::GetDesktopWorkRect());
    // An empty work area shrinks the rectangle to nothing.
    if (r.isEmpty()) return false;
    QRect q = toQRect(r);
    if (window->isWindow()) {
        PlaceWindowFrame(window, q);
        return true;
    }
    // The setting holds screen coordinates, while setGeometry() on a child counts from its parent.
    if (QWidget* parent = window->parentWidget()) q.moveTopLeft(parent->mapFromGlobal(q.topLeft()));
    window->setGeometry(q);
    return true;
}

bool SaveWindowRect(std::uint32_t id, QWidget* window) {
    if (window->isMaximized() || window->isMinimized()) return false;
    QRect q = window->isWindow() ? window->frameGeometry() : window->geometry();
    if (QWidget* parent = window->parentWidget(); parent && !window->isWindow())
        q.moveTopLeft(parent->mapToGlobal(q.topLeft()));
    return platform::SetSettingRect(id, toRect(q));
}

}  // namespace app
