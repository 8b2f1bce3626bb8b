// The splash window of start-up: the program's picture, closed when start-up ends or after three
// seconds, whichever comes first.
#pragma once

#include <QSplashScreen>

namespace app {

class SplashWindow : public QSplashScreen {
    Q_OBJECT
public:
    SplashWindow();
};

}  // namespace app
