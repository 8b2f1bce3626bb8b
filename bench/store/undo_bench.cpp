// The undo history under record editing: 10,000 record edits, each bracketed as a staff edit
// (a staff snapshot before, a cursor step, a staff snapshot after), on a score of 1,000 staves,
// in rounds of 40, each round undone and redone whole. Undoing or redoing one staff edit
// should cost about one copy of a staff block, which BM_CopyStaffBlock measures for comparison.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench_score.h"
#include "platform/temp_files.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/staff_records.h"
#include "store/undo_history.h"

namespace {

using namespace store;

constexpr int kEdits = 10'000;
constexpr int kEditsPerRound = 40;

// Snapshot files go to a folder of this run.
struct PrivateDir {
    std::filesystem::path dir;
    PrivateDir() {
        // In the system's temporary folder ($TMPDIR first), as every temporary file of ours.
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-undo-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        platform::setPrivateTempDir(dir / "private");
    }
    ~PrivateDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

double peakRssMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct Score {
    ScoreHeader* header = AllocScoreHeader();
    ScoreContext* ctx = InitNewScore(header);
    std::mt19937 random{7};

    Score() {
        bench::buildBenchScore(*ctx);
        PushUndoSnapshot(header);
    }
    ~Score() { DestroyScoreHeader(header); }

    // One record inserted at a random place, recorded as a staff edit.
    void recordedEdit() {
        std::uniform_int_distribution<int> staff(0, bench::kStaffCount - 1), x(0, 2400);
        bench::selectBenchStaff(*ctx, staff(random));
        SetUndoRecording(header, 1);
        RecordEditStart(header, kStepStaff);
        SetUndoRecording(header, 0);
        InsertRecordAtX(*ctx, kEditRow, x(random), typeLength(kTypeDynamic), kTypeDynamic);
        SetUndoRecording(header, 1);
        RecordCurrentStaffStep(header);
        SetUndoRecording(header, 0);
    }
};

void BM_RecordUndoRedoStaffEdits(benchmark::State& state) {
    PrivateDir dir;
    long recorded = 0, undone = 0, redone = 0, heldLeast = kEdits;
    double recordSeconds = 0, undoSeconds = 0, redoSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto score = std::make_unique<Score>();
        state.ResumeTiming();
        // The rings hold only the latest few dozen edits, so the edits go in rounds that each
        // fit: every recorded edit is also undone and redone, and the rates rest on all of them.
        for (int done = 0; done < kEdits; done += kEditsPerRound) {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kEditsPerRound; ++i) score->recordedEdit();
            auto t1 = std::chrono::steady_clock::now();
            ScoreContext* ctx = nullptr;
            long n = 0;
            while (n < kEditsPerRound && UndoStep(score->header, &ctx)) ++n;
            auto t2 = std::chrono::steady_clock::now();
            for (long i = 0; i < n; ++i) RedoStep(score->header, &ctx);
            auto t3 = std::chrono::steady_clock::now();
            recorded += kEditsPerRound;
            undone += n;
            redone += n;
            heldLeast = std::min(heldLeast, n);
            recordSeconds += std::chrono::duration<double>(t1 - t0).count();
            undoSeconds += std::chrono::duration<double>(t2 - t1).count();
            redoSeconds += std::chrono::duration<double>(t3 - t2).count();
        }
        state.PauseTiming();
        score.reset();
        state.ResumeTiming();
    }
    state.counters["recorded edits/s"] = double(recorded) / recordSeconds;
    state.counters["undone edits/s"] = double(undone) / undoSeconds;
    state.counters["redone edits/s"] = double(redone) / redoSeconds;
    state.counters["undone edits"] = double(undone) / double(state.iterations());
    state.counters["least held of a round"] = double(heldLeast);
    state.counters["peak RSS MB"] = peakRssMegabytes();
}
BENCHMARK(BM_RecordUndoRedoStaffEdits)->Unit(benchmark::kMillisecond)->Iterations(3);

// One staff edit undone and redone, again and again.
void BM_UndoRedoOneStaffEdit(benchmark::State& state) {
    PrivateDir dir;
    Score score;
    score.recordedEdit();
    ScoreContext* ctx = nullptr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(UndoStep(score.header, &ctx));
        benchmark::DoNotOptimize(RedoStep(score.header, &ctx));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UndoRedoOneStaffEdit);

// What one undo or redo of a staff edit is measured against: a staff block copied.
void BM_CopyStaffBlock(benchmark::State& state) {
    const BlockHandle from = platform::allocBlock(StaffBlockRef::kInitialSize);
    const BlockHandle to = platform::allocBlock(StaffBlockRef::kInitialSize);
    for (auto _ : state) {
        platform::BlockLock a(from), b(to);
        std::memcpy(b.data(), a.data(), StaffBlockRef::kInitialSize);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    platform::freeBlock(from);
    platform::freeBlock(to);
}
BENCHMARK(BM_CopyStaffBlock);

}  // namespace
