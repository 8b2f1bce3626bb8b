// A plain program linked to Qt Print Support and Qt Widgets, the sound library and zlib, the
// libraries the desktop program names, in the usual order: its start's bindings are what
// check_same_bindings.sh compares the program's with.
#include <QApplication>
#include <QPrinterInfo>
#include <alsa/asoundlib.h>
#include <cmath>
#include <zlib.h>

int main(int argc, char** argv) {
    if (argc > 2) {
        QApplication app(argc, argv);
        return int(QPrinterInfo::availablePrinterNames().size());
    }
    double whole = 0;
    return std::modf(double(argc) / 3, &whole) > 1 || !snd_asoundlib_version()[0] || !zlibVersion()[0] ? 1 : 0;
}
