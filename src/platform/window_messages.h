// Numbered messages with two parameters, posted to a window object and delivered later on the
// thread that owns it, in the order posted. The MIDI clock posts its progress to the main frame this
// way, and the main frame posts playback-follow messages to score views.
//
// Any QObject can receive them: post with postWindowMessage, and in the receiver's event() hand
// the event to dispatchWindowMessage. MessageWindow is a ready-made receiver for non-widget code.
#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <functional>

namespace platform {

struct WindowMessage {
    std::uint32_t id = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class WindowMessageEvent : public QEvent {
public:
    explicit WindowMessageEvent(const WindowMessage& m) : QEvent(eventType()), m_message(m) {}
    const WindowMessage& message() const { return m_message; }
    static QEvent::Type eventType();

private:
    WindowMessage m_message;
};

// Queues the message for `receiver`; safe from any thread. False for a null receiver. Messages to
// a receiver that is destroyed before delivery are dropped.
bool postWindowMessage(QObject* receiver, std::uint32_t id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

// When `e` is a window message, calls handler with it and answers true.
bool dispatchWindowMessage(QEvent* e, const std::function<void(const WindowMessage&)>& handler);

// A receiver that calls a function for every message delivered to it.
class MessageWindow : public QObject {
public:
    using Handler = std::function<void(const WindowMessage&)>;
    explicit MessageWindow(Handler handler, QObject* parent = nullptr)
        : QObject(parent), m_handler(std::move(handler)) {}

protected:
    bool event(QEvent* e) override;

private:
    Handler m_handler;
};

}  // namespace platform
