// Mouse auto-repeat with an accelerating rhythm: the press acts at once, then after 7 ticks,
// after 3 more, and from then on every tick, counting only while the cursor is inside the owner.
#pragma once

#include <QPoint>
#include <functional>
#include <memory>

class QWidget;

namespace playback_ui {

// The clock behind the repeat: a 5 ms timer in the program, stepped by hand in tests.
class TickSource {
public:
    virtual ~TickSource() = default;
    // Calls `tick` every period until stop(); false when no timer could be set.
    virtual bool start(std::function<void()> tick) = 0;
    virtual void stop() = 0;
};

// A QTimer of 5 ms.
std::unique_ptr<TickSource> makeTimerTickSource();

// Makes the tick source of every repeat created afterwards (tests install a manual one).
using TickSourceFactory = std::function<std::unique_ptr<TickSource>()>;
void setTickSourceFactory(TickSourceFactory factory);
std::unique_ptr<TickSource> makeTickSource();

class CAutoRepeatTimer {
public:
    static constexpr int kFirstInterval = 7;

    explicit CAutoRepeatTimer(QWidget* owner);
    virtual ~CAutoRepeatTimer();

    void Start();
    void OnTimerTick();
    // On a mouse move with the left button down: the repeat pauses while the cursor is outside.
    void TrackCursor(bool leftButtonDown, QPoint pos);
    void Stop();
    bool IsActive() const { return m_active; }
    int Repeats() const { return m_repeats; }

protected:
    virtual void OnRepeat() = 0;

private:
    int m_totalTicks = 0;
    int m_repeats = 0;
    int m_ticksSinceRepeat = 0;
    int m_interval = kFirstInterval;
    bool m_inside = false;
    bool m_active = false;
    QWidget* m_owner;
    std::unique_ptr<TickSource> m_ticks;
};

}  // namespace playback_ui
