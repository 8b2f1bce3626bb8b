#include "app/splash_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "app/program_picture.h"

namespace app {
namespace {
constexpr int kLifetimeMs = 3000;
}

SplashWindow::SplashWindow() {
    const qreal dpr = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    setPixmap(drawProgramPicture(QSize(520, 300), dpr));
    setAttribute(Qt::WA_DeleteOnClose, false);
    QTimer::singleShot(kLifetimeMs, this, &QWidget::close);
}

}  // namespace app
