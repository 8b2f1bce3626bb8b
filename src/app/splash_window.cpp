#include "app/splash_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "app/first_paint.h"
#include "app/splash_picture.h"
#include "platform/app_settings.h"

namespace app {
namespace {
constexpr int kLifetimeMs = 3000;
constexpr QSize kPictureSize(520, 300);
}

SplashWindow::SplashWindow() {
    const qreal dpr = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    // The music font in use now (none yet at start-up) decides the staff picture, also when the
    // kept picture is checked after the main window's first paint.
    const QString musicFace = platform::MusicFontFaceName();
    const QString folder = splashPictureFolder();
    setPixmap(splashPicture(folder, kPictureSize, dpr, musicFace));
    WhenFirstPainted([folder, dpr, musicFace] { refreshSplashPicture(folder, kPictureSize, dpr, musicFace); });
    setAttribute(Qt::WA_DeleteOnClose, false);
    QTimer::singleShot(kLifetimeMs, this, &QWidget::close);
}

}  // namespace app
