// Begin Recognition's Save As: every listed page merged into one Group 4 TIFF file. The pages are
// a corpus page scanned at 400 dpi (larger than the 350 dpi of a converted PDF), listed N times;
// each is decoded once and encoded once, so the time grows linearly with N.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "imaging/io/image_files.h"
#include "recognition/score/begin_recognition.h"

namespace {

const std::filesystem::path kPage =
    std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages/pf-brahms-waltz-39-10/page-400-g4.tif";

void BM_SaveAsMergesListedPages(benchmark::State& state) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("qv-save-as-bench-" + std::to_string(::getpid()) + ".tif");
    const QString page = QString::fromStdString(kPage.string());
    for (auto _ : state) {
        state.PauseTiming();
        recognition::score::BeginRecognitionModel model;
        for (int i = 0; i < state.range(0); ++i) model.AddImageFile(page);
        state.ResumeTiming();
        if (model.SaveAs(QString::fromStdString(out.string()), imaging::io::kFormatPackedG4)) {
            state.SkipWithError("the pages could not be saved");
            break;
        }
    }
    std::filesystem::remove(out);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveAsMergesListedPages)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
