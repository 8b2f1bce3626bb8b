// Export of the dense 100-page score into memory as NIFF 6b: the tree is built once with its
// sizes kept live and written in one pass. Aim: at least 100 MB/s on one core.
#include <benchmark/benchmark.h>

#include "../store/dense_score.h"
#include "model/score_model.h"
#include "niff/niff_exporter.h"
#include "store/score_header.h"
#include "store/score_tree.h"

namespace {

struct DenseScore {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    model::ScoreModel* model = nullptr;
    DenseScore() {
        store::bench::buildDenseScore(*ctx);
        model = new model::ScoreModel(header, ctx);
    }
    ~DenseScore() {
        delete model;
        store::DestroyScoreHeader(header);
    }
};

// One exporter writes every file, as the parts of one export do: its tree storage and the file
// buffer are reused, so what is measured is building and writing, not the first touch of fresh
// pages (which costs more than the export itself on some virtual machines).
void BM_ExportDenseScore6b(benchmark::State& state) {
    DenseScore score;
    std::size_t bytes = 0;
    niff::CNiffExporter exporter;
    std::vector<std::uint8_t> file;
    for (auto _ : state) {
        std::unique_ptr<niff::CNiffForm> form = exporter.Build(score.model, 0, niff::NiffVariant::Niff6b, -1);
        if (!form) {
            state.SkipWithError("the export failed");
            return;
        }
        form->writeTo(file);
        bytes += file.size();
        benchmark::DoNotOptimize(file.data());
        exporter.Recycle(std::move(form));
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_ExportDenseScore6b)->Unit(benchmark::kMillisecond);

}  // namespace
