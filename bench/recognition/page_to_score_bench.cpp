// A whole 300-dpi corpus piano page from its TIFF file to the score, one core: loading, page
// analysis, bar lines, stems, heads, beams and the writing of systems, measures and chords into a
// new score. Time per page is the benchmark's time per iteration.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <filesystem>
#include <memory>

#include "model/score_model.h"
#include "recognition/score/page_driver.h"
#include "recognition/score/page_score.h"
#include "recognition/score/recognition_batch.h"
#include "imaging/bilevel_page.h"
#include "store/score_header.h"
#include "store/score_tree.h"

namespace {

const std::filesystem::path kPianoPage =
    std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages/pf-chopin-prelude-28-9/page-300-g4.tif";

// Score layout reads font metrics, which need a Gui application; no window is shown.
void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "page_to_score_bench";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

void BM_PianoPageToScore(benchmark::State& state) {
    if (!std::filesystem::exists(kPianoPage)) {
        state.SkipWithError("no corpus page");
        return;
    }
    ensureGuiApplication();
    int notes = 0;
    for (auto _ : state) {
        store::ScoreHeader* header = store::AllocScoreHeader();
        store::ScoreContext* ctx = store::InitNewScore(header);
        {
            model::ScoreModel engine(header, ctx);
            const recognition::score::BatchReport report = recognition::score::recognizePages(engine, {kPianoPage});
            if (report.recognized != 1) {
                state.SkipWithError("the page was not recognised");
                break;
            }
            notes = 0;
            for (int n : recognition::score::countScorePage(engine, 0).noteheadsPerSystem) notes += n;
        }
        store::DestroyScoreHeader(header);
        benchmark::DoNotOptimize(notes);
    }
    state.counters["notes"] = notes;
}
BENCHMARK(BM_PianoPageToScore)->Unit(benchmark::kMillisecond);

// The UI thread's share of a page in a recognition batch: the analysed page written into a new
// score (page, systems, staves, bar lines, signs and chords). The analysis and the reading of the
// signs and chords run outside the timing, as the worker thread does them. Aim: under 20 ms a page.
void BM_PianoPageUiShare(benchmark::State& state) {
    if (!std::filesystem::exists(kPianoPage)) {
        state.SkipWithError("no corpus page");
        return;
    }
    ensureGuiApplication();
    const imaging::BilevelPage loaded = imaging::LoadBilevelPage(kPianoPage, 0);
    for (auto _ : state) {
        state.PauseTiming();
        recognition::score::PageAnalysis analysis = recognition::score::analysePageImage(loaded.image);
        recognition::score::readAnalysedPage(analysis);
        store::ScoreHeader* header = store::AllocScoreHeader();
        store::ScoreContext* ctx = store::InitNewScore(header);
        state.ResumeTiming();
        {
            model::ScoreModel engine(header, ctx);
            if (!recognition::score::writeAnalysedPage(engine, analysis, recognition::score::nullRecognitionHooks(),
                                                       true)) {
                state.SkipWithError("the page was not written");
                break;
            }
        }
        state.PauseTiming();
        store::DestroyScoreHeader(header);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PianoPageUiShare)->Unit(benchmark::kMillisecond);

}  // namespace
