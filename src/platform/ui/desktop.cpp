/*
 * Reads the primary screen's free area, with a fixed fallback without a GUI application.
 */
#include "platform/ui/desktop.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

Rect GetDesktopWorkRect() {
    QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                                   : nullptr;
    if (!screen) return Rect{0, 0, 1024, 740};
    const QRect r = screen->availableGeometry();
    // Right and bottom are exclusive; QRect::right() would be one less.
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace platform
