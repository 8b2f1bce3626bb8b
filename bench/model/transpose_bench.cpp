// Transposition of the dense 100-page score (bench/store/dense_score.h: 2 score parts of 50
// pages, 2,000 staves of 64 three-note chords) by a key change, up a fifth and back down in
// turn so the score stays in range. The aim is 100 ms for the whole score on one core: one walk
// over the staves with table look-ups per note. The generator's columns carry a stem count of 0,
// so each column's relayout finds no stems to lay out; with one stem counted a column the same
// transposition takes several times as long.
#include <benchmark/benchmark.h>

#include "../store/dense_score.h"
#include "model/operations/transposer.h"
#include "model/score_model.h"
#include "store/record_types.h"
#include "store/score_cursor.h"

namespace {

using namespace store;

struct Score {
    ScoreHeader* header = AllocScoreHeader();
    ScoreContext* ctx = InitNewScore(header);
    ~Score() { DestroyScoreHeader(header); }
};

// The position byte of the first note of the score.
int firstNotePosition(model::ScoreModel& model) {
    model.ReleaseCursorToLevel(kEditRow, kLevelScore);
    if (!model.SelectRowPart(kEditRow, 0) || !model.SelectRowPage(kEditRow, 0) || !model.SelectRowSystem(kEditRow, 0) ||
        !model.SelectRowStaff(kEditRow, 0))
        return -1;
    const StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    for (int off = 0; off < b.sendOffset(); off += b.record(off)[4])
        if (RecordTypeIndex(b.record(off)) == kTypeNote) return b.record(off)[9];
    return -1;
}

void BM_TransposeWholeScoreByKey(benchmark::State& state) {
    Score score;
    bench::buildDenseScore(*score.ctx);
    model::ScoreModel model(score.header, score.ctx);
    int direction = 1;
    const int before = firstNotePosition(model);
    for (auto _ : state) {
        for (int part = 0; part < bench::kParts; ++part) {
            model.ReleaseCursorToLevel(kEditRow, kLevelScore);
            model.SelectRowPart(kEditRow, part);
            model::Transposer t(&model, part, -1, -1, 0, 0, model::Transposer::kAllParts, -1, 0, 0,
                                model::Transposer::kChangeKey, 1, 1, 0);
            t.Run(direction, direction, 0);
        }
        direction = -direction;
    }
    if (firstNotePosition(model) == before && state.iterations() % 2 == 1) state.SkipWithError("nothing was transposed");
    state.counters["pages"] = double(bench::kParts * bench::kPages);
}
BENCHMARK(BM_TransposeWholeScoreByKey)->Unit(benchmark::kMillisecond);

}  // namespace
