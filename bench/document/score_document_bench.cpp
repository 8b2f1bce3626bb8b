// Opening the large score of bench_enf_score.h as a score document (read, link ids, the undo
// base), then writing its backup copy: a backup must never stall typing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "bench_enf_score.h"
#include "document/auto_save.h"
#include "document/enf/enf_files.h"
#include "document/score_document.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/temp_files.h"
#include "store/undo_history.h"

namespace {

namespace fs = std::filesystem;

// A folder of the benchmark's own for the file, the snapshots and the backups.
const fs::path& benchDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qv-document-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        platform::setPrivateTempDir(d / "tmp");
        document::setAutoSaveDir(d / "backups");
        return d;
    }();
    return dir;
}

const fs::path& largeScoreFile() {
    static const fs::path file = [] {
        const fs::path path = benchDir() / "large.enf";
        bench_document::Score score;
        bench_document::buildScore(*score.ctx);
        document::enf::saveEnfFile(path, *score.ctx, {});
        return path;
    }();
    return file;
}

void BM_OpenScoreDocument(benchmark::State& state) {
    const QString path = QString::fromStdString(largeScoreFile().string());
    for (auto _ : state) {
        document::CEMFDoc doc;
        if (!doc.onOpenDocument(path)) state.SkipWithError("open failed");
        state.PauseTiming();
        doc.deleteContents();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(fs::file_size(largeScoreFile())) / 1e6;
}
BENCHMARK(BM_OpenScoreDocument)->Unit(benchmark::kMillisecond);

void BM_AutoSaveScoreDocument(benchmark::State& state) {
    platform::EnfDocumentSettings& rule = platform::programSettings().enfDocument;
    rule.setU8(8, 1);
    rule.setU16(2, 5);
    document::CEMFDoc doc;
    if (!doc.onOpenDocument(QString::fromStdString(largeScoreFile().string()))) state.SkipWithError("open failed");
    for (auto _ : state) {
        doc.scoreModel()->m_nChangeCount = 5;
        if (doc.AutoSave() != 1) state.SkipWithError("backup not written");
    }
    state.SetBytesProcessed(std::int64_t(fs::file_size(doc.backup().file())) * state.iterations());
}
BENCHMARK(BM_AutoSaveScoreDocument)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The part of an open that the undo history takes: the base record files of the whole score.
void BM_UndoBaseOfLargeScore(benchmark::State& state) {
    benchDir();
    for (auto _ : state) {
        state.PauseTiming();
        auto* score = new bench_document::Score;
        bench_document::buildScore(*score->ctx);
        state.ResumeTiming();
        if (!store::PushUndoSnapshot(score->header)) state.SkipWithError("undo base failed");
        state.PauseTiming();
        delete score;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoBaseOfLargeScore)->Unit(benchmark::kMillisecond);

}  // namespace
