// Insert and remove a staff in a large new score (384 piano systems on 64 pages, the most one
// score part holds) of a score document: the edit bracket copies the tables of the whole score, the reflow lays the pages out
// again and the linked MIDI is made again (the null hooks here). Aim: under 100 ms each.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>

#include "document/score_document_hooks.h"
#include "model/score_engine.h"
#include "document/auto_save.h"
#include "document/document_commands.h"
#include "document/score_document.h"
#include "document/structure_commands.h"
#include "model/score_model.h"
#include "platform/temp_files.h"
#include "store/score_levels.h"
#include "store/selection_edits.h"

namespace {

namespace fs = std::filesystem;

// New scores of the benchmark: piano systems, to be filled up to 64 pages (the most one score
// part holds).
class LargeNewScore : public document::NullScoreDocumentHooks {
public:
    bool AskNewScoreSettings(model::NewScoreSettings& s, document::NewScoreOptions& options) override {
        NullScoreDocumentHooks::AskNewScoreSettings(s, options);
        return true;
    }
    static constexpr int kSystems = 64 * 6;
};

void useBenchFolders() {
    static const bool done = [] {
        // Staff names are measured in fonts: the layout needs a GUI application (offscreen here).
        static int argc = 1;
        static char name[] = "document_bench";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
            static QGuiApplication app(argc, argv);
        }
        const fs::path dir = fs::temp_directory_path() / ("qv-structure-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        platform::setPrivateTempDir(dir / "tmp");
        document::setAutoSaveDir(dir / "backups");
        return true;
    }();
    (void)done;
}

// The second staff of a system in the middle of the score removed, then a staff inserted below the
// first: two undo steps per iteration.
void BM_InsertAndRemoveStaff(benchmark::State& state) {
    useBenchFolders();
    LargeNewScore hooks;
    document::installScoreDocumentHooks(&hooks);
    document::CEMFDoc doc;
    if (!doc.onNewDocument()) {
        state.SkipWithError("new score failed");
        return;
    }
    // A new score holds one page of systems; more are inserted until 64 pages are full.
    for (int guard = 0; guard < 2 * LargeNewScore::kSystems; ++guard) {
        doc.scoreModel()->ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
        doc.scoreModel()->SelectRowPart(store::kWalkRow, 0);
        if (doc.scoreModel()->GetRowPageCount(store::kWalkRow) >= 64) break;
        store::SelectSystemByNumber(*doc.scoreModel()->GetContext(), 0);
        if (!document::InsertSystem(doc, true)) break;
    }
    int pages = 0;
    doc.scoreModel()->ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
    doc.scoreModel()->SelectRowPart(store::kWalkRow, 0);
    pages = doc.scoreModel()->GetRowPageCount(store::kWalkRow);
    const int system = LargeNewScore::kSystems / 2;
    for (auto _ : state) {
        // Removed first, so that the staff inserted again fits the full page it came from.
        store::SelectSystemByNumber(*doc.scoreModel()->GetContext(), system);
        doc.scoreModel()->SelectRowStaff(store::kEditRow, 1);
        if (!document::RemoveCurrentStaff(doc)) state.SkipWithError("remove refused");
        store::SelectSystemByNumber(*doc.scoreModel()->GetContext(), system);
        if (!document::InsertStaff(doc, true)) state.SkipWithError("insert refused");
    }
    state.counters["pages"] = pages;
    document::installScoreDocumentHooks(nullptr);
    state.counters["per_command_ms"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InsertAndRemoveStaff)->Unit(benchmark::kMillisecond);

}  // namespace
