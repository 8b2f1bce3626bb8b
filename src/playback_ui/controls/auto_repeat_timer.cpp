/*
 * Turns a steady 5 ms tick into calls of OnRepeat that come faster the longer a press lasts. Start
 * resets the counters and hands the tick source a callback to OnTimerTick, which does the
 * counting. TrackCursor only sets a flag that OnTimerTick reads, and Stop ends the ticking.
 */
#include "playback_ui/controls/auto_repeat_timer.h"

#include <QTimer>
#include <QWidget>

namespace playback_ui {

namespace {

constexpr int kTickMs = 5;

class TimerTickSource final : public TickSource {
public:
    bool start(std::function<void()> tick) override {
        // A second start without a stop would otherwise leave the old callback connected and run
        // both on each timeout.
        QObject::disconnect(m_connection);
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, std::move(tick));
        m_timer.start(kTickMs);
        return m_timer.isActive();
    }
    void stop() override {
        m_timer.stop();
        QObject::disconnect(m_connection);
    }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

TickSourceFactory& factory() {
    static TickSourceFactory f = makeTimerTickSource;
    return f;
}

}  // namespace

std::unique_ptr<TickSource> makeTimerTickSource() { return std::make_unique<TimerTickSource>(); }
void setTickSourceFactory(TickSourceFactory f) { factory() = f ? std::move(f) : makeTimerTickSource; }
std::unique_ptr<TickSource> makeTickSource() { return factory()(); }

CAutoRepeatTimer::CAutoRepeatTimer(QWidget* owner) : m_owner(owner), m_ticks(makeTickSource()) {}

CAutoRepeatTimer::~CAutoRepeatTimer() {
    if (m_active) m_ticks->stop();
}

void CAutoRepeatTimer::Start() {
    m_totalTicks = m_repeats = m_ticksSinceRepeat = 0;
    m_interval = kFirstInterval;
    m_inside = m_active = true;
    // Without a timer the press still holds the mouse until release; there is just no repeat.
    m_ticks->start([this] { OnTimerTick(); });
}

void CAutoRepeatTimer::OnTimerTick() {
    // A tick outside the owner leaves the count as it is, so the wait resumes where it paused.
    if (!m_active || !m_inside) return;
    ++m_totalTicks;
    if (++m_ticksSinceRepeat < m_interval) return;
    OnRepeat();
    ++m_repeats;
    m_ticksSinceRepeat = 0;
    // Takes off half the interval, rounded up: 7 - 4 = 3, 3 - 2 = 1, and then the floor of 1
    // holds.
    m_interval = std::max(1, m_interval - (m_interval + 1) / 2);
}

void CAutoRepeatTimer::TrackCursor(bool leftButtonDown, QPoint pos) {
    if (leftButtonDown && m_active) m_inside = m_owner->rect().contains(pos);
}

void CAutoRepeatTimer::Stop() {
    if (!m_active) return;
    m_ticks->stop();
    m_active = false;
}

}  // namespace playback_ui
