// Record insertion and walking over a large score: 100,000 records inserted by random x into
// 1,000 staves (5 pages x 10 systems x 20 staves), then every record walked on row 3. Insertion
// costs a seek over the records of its staff; walking is the inner loop of every whole-score pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "bench_score.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/staff_records.h"

namespace {

using namespace store;

using bench::kStaffCount;
// Spread over 1,000 staves, this is about 100 records a staff.
constexpr int kRecordCount = 100'000;

// Owns a score from its header down. The context is made from the header, so header must stay
// declared before ctx.
struct Score {
    ScoreHeader* header = AllocScoreHeader();
    ScoreContext* ctx = InitNewScore(header);

    Score() { bench::buildBenchScore(*ctx); }
    ~Score() { DestroyScoreHeader(header); }

    // The same seed repeats the same staves, types and positions within one build, so runs can be
    // compared. The upper bound 9 of the type draw must follow the ten entries of kTypes.
    void insertRandomRecords(int count, std::uint32_t seed) {
        static const int kTypes[] = {kTypeClef, kTypeBarLine, kTypeDynamic, kTypeText, kTypeKeySig, kTypeTimeSig,
                                     kTypeColumn, kTypeTempoMark, kTypeFingering, kTypeSlur};
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> staff(0, kStaffCount - 1), x(0, 2400), type(0, 9);
        for (int i = 0; i < count; ++i) {
            // The insertion goes to the staff the edit row stands on, so the staff is selected
            // first; that selection is part of the measured time.
            bench::selectBenchStaff(*ctx, staff(random));
            const int t = kTypes[type(random)];
            benchmark::DoNotOptimize(InsertRecordAtX(*ctx, kEditRow, x(random), typeLength(t), t));
        }
    }

    // Counts the records by stepping through the tree. A select that returns 0 ends its level and
    // lets the level above move on. The literal 3 must be the row kWalkRow names, or the reset
    // would act on a different row.
    long walkAll() {
        long records = 0;
        ResetRowToScore(*ctx, kWalkRow);
        for (int a = SelectScorePart(*ctx, 3, kSelectNext); a; a = SelectScorePart(*ctx, 3, kSelectNext))
            for (int b = SelectPage(*ctx, 3, kSelectNext); b; b = SelectPage(*ctx, 3, kSelectNext))
                for (int c = SelectSystem(*ctx, 3, kSelectNext); c; c = SelectSystem(*ctx, 3, kSelectNext))
                    for (int d = SelectStaff(*ctx, 3, kSelectNext); d; d = SelectStaff(*ctx, 3, kSelectNext))
                        for (std::uint8_t* r = FirstRecord(*ctx, 3); r; r = NextRecord(*ctx, 3)) ++records;
        return records;
    }
};

void BM_InsertRecordsAtRandomX(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from a score without inserted records. On a reused one the staves
        // would fill up and every later iteration would seek further.
        auto score = std::make_unique<Score>();
        state.ResumeTiming();
        score->insertRandomRecords(kRecordCount, 42);
        state.PauseTiming();
        score.reset();  // keep the destructor's work out of the timing
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecordCount);
    state.counters["records/s"] = benchmark::Counter(double(state.iterations()) * kRecordCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InsertRecordsAtRandomX)->Unit(benchmark::kMillisecond);

void BM_WalkAllRecords(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count. The
    // static score is filled on the first call alone, before the timed loop.
    static Score score;
    static bool filled = false;
    if (!filled) {
        score.insertRandomRecords(kRecordCount, 42);
        filled = true;
    }
    long records = 0;
    for (auto _ : state) records += score.walkAll();
    // The sum already runs over all iterations, so it is not multiplied by their number.
    state.SetItemsProcessed(records);
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkAllRecords)->Unit(benchmark::kMillisecond);

}  // namespace
