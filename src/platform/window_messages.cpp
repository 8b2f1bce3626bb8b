/*
 * Carries numbered messages through Qt's event queue. Posting wraps the values in a heap event
 * that the queue then owns and deletes; dispatch recognises it by an event type registered once,
 * on first use.
 */
#include "platform/window_messages.h"

#include <QCoreApplication>

namespace platform {

QEvent::Type WindowMessageEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool postWindowMessage(QObject* receiver, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!receiver) return false;
    QCoreApplication::postEvent(receiver, new WindowMessageEvent({id, wParam, lParam}));
    return true;
}

bool dispatchWindowMessage(QEvent* e, const std::function<void(const WindowMessage&)>& handler) {
    if (e->type() != WindowMessageEvent::eventType()) return false;
    // The type check makes this downcast valid. An empty handler still leaves the event answered
    // as handled.
    if (handler) handler(static_cast<WindowMessageEvent*>(e)->message());
    return true;
}

bool MessageWindow::event(QEvent* e) {
    if (dispatchWindowMessage(e, m_handler)) return true;
    return QObject::event(e);
}

}  // namespace platform
