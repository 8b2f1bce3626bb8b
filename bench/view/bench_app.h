// The application object of the view benchmarks: one QApplication (widgets need it), offscreen,
// with the installed music font, kept to the end of the process as the fonts outlive every run.
#pragma once

#include <QApplication>

#include "../model/dense_page.h"

namespace view::bench {

inline void ensureApp() {
    static int argc = 1;
    static char name[] = "view_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        model::bench::useInstalledMusicFont();
    }
}

}  // namespace view::bench
