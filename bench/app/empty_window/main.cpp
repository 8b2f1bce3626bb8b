// empty-window: the floor of start-up on this platform. A Qt Widgets program with nothing of ours
// that shows one window as large as the program's main window (the screen's work area) and ends,
// as the program does under QV_QUIT_WHEN_SHOWN, once that window has been painted.
#include <unistd.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class Window final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        if (m_painted) return;
        m_painted = true;
        // Queued like the program's exit, so that the paint pass in progress finishes first.
        QTimer::singleShot(0, [] {
            std::fflush(nullptr);
            ::_exit(0);
        });
    }

private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->availableGeometry());
    window.show();
    return app.exec();
}
