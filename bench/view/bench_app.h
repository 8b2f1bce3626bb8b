// The application object of the view benchmarks: one QApplication (widgets need it), offscreen,
// with the installed music font, kept to the end of the process as the fonts outlive every run.
#pragma once

#include <QApplication>
#include <memory>

#include "../model/dense_page.h"
#include "document/score_document.h"
#include "model/score_model.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"
#include "view/score_mouse.h"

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

// A new score with eighth notes chosen and its first staff current on row 0, at zoom 1:1: what
// the click and typing benchmarks enter notes into.
struct NewScoreStaff {
    document::CEMFDoc doc;
    PaletteManager palette;
    std::unique_ptr<ScoreMouseController> mouse;
    const platform::ZoomRatio zoom{1, 1};
    platform::Rect staff;
    int step = 0;  // half a staff space

    bool open() {
        ensureApp();
        if (!doc.onNewDocument()) return false;
        model::ScoreModel& m = model();
        palette.SelectCommand(kNote1_8);
        mouse = std::make_unique<ScoreMouseController>(m, palette);
        m.SelectRowPart(0, 0);
        m.SelectRowPage(0, 0);
        m.SelectRowSystem(0, 0);
        m.SelectRowStaff(0, 0);
        m.GetStaffRect(0, &staff);
        step = staff.height() / 8;
        return true;
    }
    model::ScoreModel& model() { return *doc.scoreModel(); }
};

}  // namespace view::bench
