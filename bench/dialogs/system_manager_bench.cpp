// System Manager Apply over the large score of the document benchmarks (100 pages, 2,000 staves):
// scope "All" with visibility (one staff hidden) and spacing, from opening the presenter to the
// end of the edit bracket. Each run starts from the score as read.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "../document/bench_enf_score.h"
#include "dialogs/structure/system_manager.h"
#include "document/auto_save.h"
#include "document/enf/enf_files.h"
#include "document/score_document.h"
#include "model/score_model.h"
#include "platform/temp_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path& largeScoreFile() {
    static const fs::path file = [] {
        const fs::path dir = fs::temp_directory_path() / ("qv-dialogs-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        platform::setPrivateTempDir(dir / "tmp");
        document::setAutoSaveDir(dir / "backups");
        const fs::path path = dir / "large.enf";
        bench_document::Score score;
        bench_document::buildScore(*score.ctx);
        document::enf::saveEnfFile(path, *score.ctx, {});
        return path;
    }();
    return file;
}

void BM_SystemManagerApplyAll(benchmark::State& state) {
    const QString path = QString::fromStdString(largeScoreFile().string());
    for (auto _ : state) {
        state.PauseTiming();
        document::CEMFDoc doc;
        if (!doc.onOpenDocument(path)) state.SkipWithError("open failed");
        state.ResumeTiming();
        dialogs::SystemManager sm(doc, false);
        sm.SetApplyTo(dialogs::apply_to::kAll);
        sm.SetStaffShown(sm.rowCount() - 1, false);
        sm.SetVisibilityAspect(true);
        sm.CommitStaffSpacing(0, 250);
        if (sm.Apply(false) != dialogs::ApplyResult::kApplied) state.SkipWithError("apply failed");
        state.PauseTiming();
        doc.deleteContents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SystemManagerApplyAll)->Unit(benchmark::kMillisecond);

}  // namespace
