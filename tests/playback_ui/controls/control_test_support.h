// Shared pieces of the control tests: a tick source stepped by hand, mouse events with buttons
// held (QTest's moves carry no buttons), and a paint counter.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <vector>

#include "playback_ui/controls/auto_repeat_timer.h"

namespace playback_ui::test {

class ManualTicks final : public TickSource {
public:
    bool start(std::function<void()> tick) override {
        m_tick = std::move(tick);
        m_running = true;
        return true;
    }
    void stop() override { m_running = false; }
    void step(int n = 1) {
        for (int i = 0; i < n && m_running; ++i) m_tick();
    }
    bool running() const { return m_running; }

private:
    std::function<void()> m_tick;
    bool m_running = false;
};

// Installs manual tick sources for the controls made while it lives; last() is the newest.
class ManualTickFactory {
public:
    ManualTickFactory() {
        setTickSourceFactory([this] {
            auto ticks = std::make_unique<ManualTicks>();
            m_made.push_back(ticks.get());
            return ticks;
        });
    }
    ~ManualTickFactory() { setTickSourceFactory({}); }
    ManualTicks& last() { return *m_made.back(); }

private:
    std::vector<ManualTicks*> m_made;
};

inline void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons held,
                      Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void press(QWidget* w, QPoint p) { sendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
inline void moveHeld(QWidget* w, QPoint p) { sendMouse(w, QEvent::MouseMove, p, Qt::LeftButton, Qt::NoButton); }
inline void release(QWidget* w, QPoint p) { sendMouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton); }

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

}  // namespace playback_ui::test
