#include "app/window_rect.h"

#include <QWidget>

#include "platform/desktop.h"
#include "platform/settings.h"

namespace app {

bool RestoreWindowRect(std::uint32_t id, QWidget* window) {
    platform::Rect r;
    if (!platform::GetSettingRect(id, r)) return false;
    r = r.intersected(platform::GetDesktopWorkRect());
    if (r.isEmpty()) return false;
    QRect q(r.left, r.top, r.width(), r.height());
    if (QWidget* parent = window->parentWidget(); parent && !window->isWindow())
        q.moveTopLeft(parent->mapFromGlobal(q.topLeft()));
    window->setGeometry(q);
    return true;
}

bool SaveWindowRect(std::uint32_t id, QWidget* window) {
    if (window->isMaximized() || window->isMinimized()) return false;
    QRect q = window->geometry();
    if (QWidget* parent = window->parentWidget(); parent && !window->isWindow())
        q.moveTopLeft(parent->mapToGlobal(q.topLeft()));
    return platform::SetSettingRect(id, platform::Rect{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()});
}

}  // namespace app
