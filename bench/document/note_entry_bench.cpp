// Note entry on a large score, each note in its edit bracket as the score view enters it: the
// entry walks one staff, the undo step copies that staff's block before and after. The linked
// MIDI hooks are the null ones. Aim: well under 1 ms per note including its undo step.
#include <benchmark/benchmark.h>

#include <random>

#include "../store/dense_score.h"
#include "model/score_model.h"
#include "platform/memory_blocks.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/score_tree.h"
#include "store/undo_history.h"

namespace {

using namespace store;

struct Score {
    ScoreHeader* header = AllocScoreHeader();
    ScoreContext* ctx = InitNewScore(header);
    ~Score() { DestroyScoreHeader(header); }
};

// The generated systems get the rectangle of their staves, so points on a staff lie in them.
void setSystemRects(ScoreContext& ctx) {
    ResetRowToScore(ctx, kWalkRow);
    for (int p = SelectScorePart(ctx, kWalkRow, 0); p; p = SelectScorePart(ctx, kWalkRow, kSelectNext)) {
        DeselectPage(ctx, kWalkRow);
        for (int g = SelectPage(ctx, kWalkRow, 0); g; g = SelectPage(ctx, kWalkRow, kSelectNext)) {
            DeselectSystem(ctx, kWalkRow);
            for (int s = SelectSystem(ctx, kWalkRow, 0); s; s = SelectSystem(ctx, kWalkRow, kSelectNext))
                CurrentSystemRect(ctx, kWalkRow).set({150, 0, 2330, 100});
        }
    }
    ResetRowToScore(ctx, kWalkRow);
}

void BM_NoteEntryWithUndo(benchmark::State& state) {
    Score score;
    store::bench::buildDenseScore(*score.ctx);
    setSystemRects(*score.ctx);
    SetCurrentScoreHeader(score.header);
    model::ScoreModel model(score.header, score.ctx);
    if (PushUndoSnapshot(score.header) != 1) state.SkipWithError("no undo base");
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int entered = 0;
    for (auto _ : state) {
        ScoreContext& ctx = *score.ctx;
        ResetRowToScore(ctx, kEditRow);
        SelectScorePart(ctx, kEditRow, pick(0, store::bench::kParts - 1));
        SelectPage(ctx, kEditRow, pick(0, store::bench::kPages - 1));
        SelectSystem(ctx, kEditRow, pick(0, store::bench::kSystems - 1));
        SelectStaff(ctx, kEditRow, pick(0, store::bench::kStaves - 1));
        const platform::Point at{150 + pick(60, 2200), pick(0, 100)};
        model.BeginUndoStep(kStepStaff);
        if (InsertNoteAtPoint(ctx, at, 4, 0, StemRec::kUp, 1, 0, -1, 0) > 0) ++entered;
        model.EndUndoStep(1);
    }
    state.counters["entered"] = entered;
}
BENCHMARK(BM_NoteEntryWithUndo)->Unit(benchmark::kMicrosecond);

}  // namespace
