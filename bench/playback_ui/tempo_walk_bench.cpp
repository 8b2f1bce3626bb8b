// The tempo controller's walks over a generated score of 1,000 systems (50 pages x 20) x 2 staves,
// four measures a staff with two columns each and a tempo word on every system's first staff:
// deriving every staff's points (what attaching with rederive costs), then placing the points
// of one staff for its display curve. Aims: 20 ms and 50 us.
#include <benchmark/benchmark.h>

#include "playback_ui/controllers/controller_curve.h"
#include "playback_ui/controllers/staff_bar_range.h"
#include "playback_ui/controllers/tempo_buffer.h"
#include "playback_ui/controllers/tempo_staff_walk.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/score_tree.h"
#include "store/sign_records.h"
#include "store/staff_records.h"

namespace {

using namespace store;

constexpr int kPages = 50, kSystems = 20, kStaves = 2, kMeasures = 4;  // a part holds at most 64 pages
constexpr int kMeasureWidth = 500;

// Inserts a record into the staff the edit row stands on and collapses its box to zero width at x.
// The caller must have placed the cursor first.
std::uint8_t* put(ScoreContext& ctx, int type, int x) {
    std::uint8_t* r = InsertRecordAtX(ctx, kEditRow, x, typeLength(type), type);
    if (r) {
        RecordView v(r);
        ShortRect b = v.box();
        b.left = b.right = std::int16_t(x);
        v.setBox(b);
    }
    return r;
}

// `header` must stay declared before `ctx`, whose initialiser uses it. The constructor works in
// two passes: it builds the empty tree of pages, systems and staves, then revisits each staff by
// position to fill it.
struct Score {
    ScoreHeader* header = AllocScoreHeader();
    ScoreContext* ctx = InitNewScore(header);

    Score() {
        PageFormatRef f = ctx->scorePageFormat();
        const std::int16_t words[12] = {1, 1, 0, 3, 300, 4, 2480, 3508, 100, 100, 150, 150};
        for (int i = 0; i < 12; ++i) f.setWord(i, words[i]);
        InsertChildBlock(*ctx, kLevelScorePart, 0);
        for (int p = 0; p < kPages; ++p) {
            InsertChildBlock(*ctx, kLevelPage, p ? 1 : 0);
            for (int s = 0; s < kSystems; ++s) {
                InsertChildBlock(*ctx, kLevelSystem, s ? 1 : 0);
                for (int t = 0; t < kStaves; ++t)
                    InsertStaff(*ctx, t ? 1 : 0, {150, std::int16_t(t * 150), 2330, std::int16_t(t * 150 + 100)});
            }
        }
        // The flat index is split into page, system and staff: i = 1234 gives page 30 (1234 / 40),
        // system 17 (617 % 20) and staff 0.
        for (int i = 0; i < kPages * kSystems * kStaves; ++i) {
            CursorPosition pos;
            pos.scorePartIndex = 0;
            pos.pageIndex = std::int16_t(i / (kSystems * kStaves));
            pos.systemIndex = std::int16_t(i / kStaves % kSystems);
            pos.staffIndex = std::int16_t(i % kStaves);
            SetCursorPosition(*ctx, kEditRow, pos);
            // Both staves of a system get the same measure numbers, since i / kStaves drops the
            // staff: i = 1234 and 1235 both start at 2469. The last system ends at 4000, well
            // within 16 bits.
            const int first = 1 + (i / kStaves) * kMeasures;
            // Tempos run from 60 on a page's first system to 250 on its twentieth, so neighbouring
            // systems always differ.
            if (pos.staffIndex == 0)
                TempoWordRec(put(*ctx, kTypeTempoWord, 30)).setBeatsPerMinute(std::uint32_t(60 + pos.systemIndex * 10));
            for (int m = 0; m < kMeasures; ++m) {
                // Measure 2 starts at 1000, with its bar line at 1010 and columns at 1100 and
                // 1300. Ticks start again from 0 in each measure.
                const int left = m * kMeasureWidth;
                BarLineRec(put(*ctx, kTypeBarLine, left + 10)).setMeasureNumber(std::int16_t(first + m));
                ColumnRec(put(*ctx, kTypeColumn, left + 100)).setTick(0);
                ColumnRec(put(*ctx, kTypeColumn, left + 300)).setTick(192);
            }
        }
    }
    ~Score() { DestroyScoreHeader(header); }

    // Selects from the part down to the staff, because the bar range is computed from where the
    // edit row stands. The row is left on this staff, and callers depend on that.
    playback_ui::TempoStaff staffAt(const StaffPlace& place) {
        SelectScorePart(*ctx, kEditRow, place.scorePart);
        SelectPage(*ctx, kEditRow, place.page);
        SelectSystem(*ctx, kEditRow, place.system);
        SelectStaff(*ctx, kEditRow, place.staff);
        const playback_ui::StaffBarRange range = playback_ui::ComputeStaffBarRange(*ctx, kEditRow);
        // 2180 is the width of the staff boxes made in the constructor, 2330 - 150.
        return {kEditRow, 2180, range.first, range.last, 384};
    }
    void deriveAll(playback_ui::CGrCtTempoBuffer& buffer) {
        buffer.AttachToContext(ctx);
        // `staffAt` moves the edit row to each staff before its points are derived.
        for (const StaffPlace& place : StaffPlacesOf(*ctx))
            playback_ui::DeriveStaffTempoPoints(*ctx, staffAt(place), buffer, place.staff, false, -1, -1, false);
        // The index is rebuilt once, after the points of all staves are in, rather than per staff.
        buffer.RebuildMeasureIndex();
    }
};

void BM_DeriveEveryStaff(benchmark::State& state) {
    Score score;
    playback_ui::CGrCtTempoBuffer buffer;
    for (auto _ : state) {
        score.deriveAll(buffer);
        benchmark::DoNotOptimize(buffer.Entries().size());
    }
}
BENCHMARK(BM_DeriveEveryStaff)->Unit(benchmark::kMillisecond);

// Derivation and the choice of the staff halfway through the list happen before timing. Nothing in
// the loop selects a staff again; the edit row stays where `staffAt` left it.
void BM_PlaceOneStaff(benchmark::State& state) {
    Score score;
    playback_ui::CGrCtTempoBuffer buffer;
    score.deriveAll(buffer);
    const std::vector<StaffPlace> places = StaffPlacesOf(*score.ctx);
    const playback_ui::TempoStaff staff = score.staffAt(places[places.size() / 2]);
    playback_ui::CGrCtCurve curve;
    for (auto _ : state) {
        // The search for the staff's first entry is part of the timed work, as the argument is
        // evaluated on every iteration.
        playback_ui::PlaceStaffTempoPoints(*score.ctx, staff, buffer, playback_ui::TempoStartIndex(buffer, staff.firstMeasure),
                                           curve);
        benchmark::DoNotOptimize(curve.Points().size());
    }
}
BENCHMARK(BM_PlaceOneStaff)->Unit(benchmark::kMicrosecond);

}  // namespace
