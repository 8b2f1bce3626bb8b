// The dense page (../model/dense_page.h) saved as an ENF file, for the benchmarks that hand a
// score to a fresh process.
#pragma once

#include <QGuiApplication>
#include <filesystem>

#include "../model/dense_page.h"
#include "document/enf/enf_files.h"

namespace bench_app {

// Building the page lays out notes, which needs the music font and so a Gui application; one is
// made (offscreen) when there is none and kept to the end of the process.
inline bool writeDensePageEnf(const std::filesystem::path& path) {
    static int argc = 1;
    static char name[] = "app_bench";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
        model::bench::useInstalledMusicFont();
    }
    model::bench::DenseScore score;
    return bool(document::enf::saveEnfFile(path, *score.model->GetContext(), {}));
}

}  // namespace bench_app
