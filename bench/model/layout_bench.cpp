// Relayout of every staff of the dense 100-page score (bench/store/dense_score.h; 2,000 staves of
// 64 three-note chords beamed in fours, a slur per measure): each column of a staff is laid out
// (its beam group once, from the group's first column), then each slur over its columns. The
// aim is 50 microseconds a staff, so that a whole score follows an edit at once.
#include <benchmark/benchmark.h>

#include "../store/dense_score.h"
#include "model/layout/layout_common.h"
#include "model/score_model.h"
#include "store/record_view.h"
#include "store/score_cursor.h"

namespace {

using namespace store;
using model::ScoreModel;

struct Score {
    ScoreHeader* header = AllocScoreHeader();
    ScoreContext* ctx = InitNewScore(header);
    ~Score() { DestroyScoreHeader(header); }
};

// Lays out every column and slur of row 0's staff; the number of columns laid out.
int relayoutStaff(ScoreModel& model) {
    using namespace model::layout;
    int columns = 0;
    StaffBlockRef b = model.GetRowStaffBlock(0);
    bool inGroup = false;
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
        const TagWord t = tagAt(b, off);
        if (t == kBeamCont) inGroup = true;
        if (!isColumn(t)) continue;
        // A column whose first stem continues a beam was laid out with its group.
        int next = streams::nextRecord(b, off);
        while (next >= 0 && tagAt(b, next) != kStem) next = streams::nextRecord(b, next);
        const int group = next >= 0 ? streams::nextRecord(b, next) : -1;
        inGroup = group >= 0 && tagAt(b, group) == kBeamCont;
        if (!inGroup && model.RelayoutNoteColumn(off, 1, 0, 0) >= 0) ++columns;
        b = model.GetRowStaffBlock(0);
    }
    int slur = -1;
    store::ShortRect area{};
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
        const TagWord t = tagAt(b, off);
        if (t == kSlur) {
            slur = off;
            area = {32767, -32768, -32768, 32767};
        } else if (isColumn(t) && slur >= 0) {
            const store::ShortRect c = store::RecordView(b.record(off)).box();
            area.left = std::min(area.left, c.left);
            area.right = std::max(area.right, c.right);
        } else if (t == kSlurCont && slur >= 0) {
            model.LayoutSlurCurve(slur, off, area, 0, nullptr, nullptr);
            slur = -1;
        }
    }
    return columns;
}

void BM_RelayoutEveryStaff(benchmark::State& state) {
    Score score;
    store::bench::buildDenseScore(*score.ctx);
    ScoreModel model(score.header, score.ctx);
    std::int64_t staves = 0, columns = 0;
    for (auto _ : state) {
        for (int part = 0; model.SelectRowPart(0, part); ++part)
            for (int page = 0; model.SelectRowPage(0, page); ++page)
                for (int system = 0; model.SelectRowSystem(0, system); ++system)
                    for (int staff = 0; model.SelectRowStaff(0, staff); ++staff) {
                        columns += relayoutStaff(model);
                        ++staves;
                    }
    }
    if (columns == 0) state.SkipWithError("no column was laid out");
    state.counters["groups_per_staff"] = double(columns) / double(staves ? staves : 1);
    state.counters["staves"] = benchmark::Counter(double(staves), benchmark::Counter::kIsRate);
    state.counters["us_per_staff"] =
        benchmark::Counter(double(staves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RelayoutEveryStaff)->Unit(benchmark::kMillisecond);

}  // namespace
