// Import of the first score part of the dense score (50 pages of 2 systems of 10 staves, 8
// measures of 8 three-note chords a staff, beamed in fours) from its NIFF 6b export: the parser,
// the structure and every note through the store. Reported as file bytes per second and notes.
#include <benchmark/benchmark.h>

#include "../store/dense_score.h"
#include "model/score_model.h"
#include "niff/niff_exporter.h"
#include "niff/niff_importer.h"
#include "store/score_header.h"
#include "store/score_tree.h"

namespace {

std::vector<std::uint8_t> densePartFile() {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    store::bench::buildDenseScore(*ctx);
    std::vector<std::uint8_t> file;
    {
        model::ScoreModel model(header, ctx);
        niff::CNiffExporter exporter;
        if (std::unique_ptr<niff::CNiffForm> form = exporter.Build(&model, 0, niff::NiffVariant::Niff6b, 0))
            form->writeTo(file);
    }
    store::DestroyScoreHeader(header);
    return file;
}

void BM_ImportDenseScorePart(benchmark::State& state) {
    static const std::vector<std::uint8_t> file = densePartFile();
    if (file.empty()) {
        state.SkipWithError("the export failed");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store::ScoreHeader* header = store::AllocScoreHeader();
        store::ScoreContext* ctx = store::InitNewScore(header);
        auto score = std::make_unique<model::ScoreModel>(header, ctx);
        state.ResumeTiming();
        niff::CNiffImporter importer(*score);
        if (!importer.ImportNiffBytes(file, "dense.nif")) {
            state.SkipWithError(importer.message().c_str());
            break;
        }
        bytes += file.size();
        state.PauseTiming();
        score.reset();
        store::DestroyScoreHeader(header);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["notes"] = double(store::bench::kPages * store::bench::kSystems * store::bench::kStaves *
                                     store::bench::kMeasures * store::bench::kChords * store::bench::kNotes);
}
BENCHMARK(BM_ImportDenseScorePart)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
