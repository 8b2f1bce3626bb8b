/*
 * Delays work until a window has been painted once, through a filter on the whole application that
 * lives as a child of that window. WhenFirstPainted adds to a watcher still waiting or, without
 * one, to a list that the next AwaitFirstPaint takes over. The first paint moves the gathered work
 * into a zero timer, and the watcher then deletes itself.
 */
#include "app/first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

namespace app {
namespace {

// Work given while no window was awaited.
std::vector<std::function<void()>>& waiting() {
    static std::vector<std::function<void()>> w;
    return w;
}

// A child of the window, so it goes with a window that is never painted.
class FirstPaintWatcher final : public QObject {
public:
    FirstPaintWatcher(QWidget* window, std::function<void()> after) : QObject(window), m_window(window) {
        if (after) m_after.push_back(std::move(after));
        // The window's children get their own paint events: the application sees them all.
        qApp->installEventFilter(this);
    }

    bool painted() const { return m_painted; }
    void add(std::function<void()> work) { m_after.push_back(std::move(work)); }

private:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            m_painted = true;
            qApp->removeEventFilter(this);
            // The window is the timer's context, so the work is dropped if the window goes before
            // the timer fires.
            if (!m_after.empty())
                QTimer::singleShot(0, m_window, [work = std::exchange(m_after, {})] {
                    for (const auto& w : work) w();
                });
            // Deferred, since the filter is still running here.
            deleteLater();
        }
        return false;
    }

    QWidget* m_window;
    std::vector<std::function<void()>> m_after;
    bool m_painted = false;
};

QPointer<FirstPaintWatcher>& watcher() {
    static QPointer<FirstPaintWatcher> w;
    return w;
}

}  // namespace

bool BeforeFirstPaint() {
    const FirstPaintWatcher* w = watcher().data();
    return w && !w->painted();
}

void AwaitFirstPaint(QWidget* window, std::function<void()> after) {
    if (!window || !qApp) return;
    delete watcher().data();
    watcher() = new FirstPaintWatcher(window, std::move(after));
    // The follow-up was queued by the constructor, so this earlier work runs after it.
    for (auto& w : std::exchange(waiting(), {})) watcher()->add(std::move(w));
}

void WhenFirstPainted(std::function<void()> work) {
    if (!work) return;
    if (FirstPaintWatcher* w = watcher().data(); w && !w->painted())
        w->add(std::move(work));
    else
        waiting().push_back(std::move(work));
}

}  // namespace app
