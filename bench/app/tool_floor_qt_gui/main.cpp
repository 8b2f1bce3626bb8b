// The floor of convert's start: a program linked to Qt Gui, as convert is for the Gui application
// its conversions make, that prints its usage without making one.
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc == 3) {
        QGuiApplication app(argc, argv);
        return 0;
    }
    std::fputs("usage: tool-floor-qt-gui IN OUT\n", stderr);
    return 2;
}
