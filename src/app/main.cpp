// The program's entry point.
#include <QApplication>
#include <QMainWindow>

#include "platform/strings.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(platform::loadQString(57344));
    window.resize(1024, 720);
    window.show();
    return app.exec();
}
