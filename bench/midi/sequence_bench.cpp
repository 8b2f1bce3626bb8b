// Building a large sequence note by note in random order, and walking it.
//
// 16 tracks receive notes at random ticks with random keys and lengths, so notes of one key
// overlap and are split or shortened on insertion. Insertion goes through the editor's entry
// (CMidiNote::InsertWithNoteOff) with undo recording off, as a conversion or a file load does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "midi/document/mid_doc.h"
#include "midi/objects/note_event.h"

namespace {

constexpr int kTracks = 16;

struct NoteSpec {
    int track;
    std::int32_t tick;
    std::int32_t length;
    int key;
};

std::vector<NoteSpec> randomNotes(int count) {
    std::mt19937 rng(12345);
    // One note per 24 ticks per track on average: at 1M notes some two hours of dense music.
    const std::int32_t span = count / kTracks * 24 + 1;
    std::vector<NoteSpec> notes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        notes[static_cast<std::size_t>(i)] = {i % kTracks, static_cast<std::int32_t>(rng() % static_cast<unsigned>(span)),
                                              24 + static_cast<std::int32_t>(rng() % 480), 36 + static_cast<int>(rng() % 60)};
    }
    std::shuffle(notes.begin(), notes.end(), rng);
    return notes;
}

std::unique_ptr<midi::CMidDoc> buildSequence(const std::vector<NoteSpec>& notes) {
    auto doc = std::make_unique<midi::CMidDoc>();
    doc->SetUndoRecording(false);
    midi::CMidiSequence& seq = doc->GetSequence();
    for (int i = 0; i < kTracks; ++i) seq.AddTrack(true, midi::kNoTrack, false, false);
    for (const NoteSpec& n : notes) {
        midi::CMidiNote note(true);
        note.SetKey(n.key);
        note.SetTime(n.tick);
        note.InsertWithNoteOff(*seq.GetTrack(n.track), true, false, midi::kOpenKey, n.length, false, false);
    }
    return doc;
}

std::int64_t countEvents(const midi::CMidDoc& doc) {
    std::int64_t events = 0;
    for (int i = 0; i < kTracks; ++i) events += doc.GetSequence().GetTrack(i)->CountEvents();
    return events;
}

std::int64_t countIndexRebuilds(const midi::CMidDoc& doc) {
    std::int64_t rebuilds = 0;
    for (int i = 0; i < kTracks; ++i) rebuilds += static_cast<std::int64_t>(doc.GetSequence().GetTrack(i)->GetIndexRebuildCount());
    return rebuilds;
}

void BM_InsertNotesInRandomOrder(benchmark::State& state) {
    const auto notes = randomNotes(static_cast<int>(state.range(0)));
    std::int64_t events = 0, rebuilds = 0;
    for (auto _ : state) {
        auto doc = buildSequence(notes);
        state.PauseTiming();
        events += countEvents(*doc);
        rebuilds += countIndexRebuilds(*doc);
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["events"] = benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    state.counters["index rebuilds"] = benchmark::Counter(static_cast<double>(rebuilds) / static_cast<double>(state.iterations()));
    state.SetComplexityN(state.range(0));
}
// Each size runs three times, so that the fitted growth does not rest on one run per size.
BENCHMARK(BM_InsertNotesInRandomOrder)
    ->RangeMultiplier(2)
    ->Range(125000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->Complexity(benchmark::oNLogN);

const midi::CMidDoc& millionNotes() {
    static const auto doc = buildSequence(randomNotes(1000000));
    return *doc;
}

// Reads each event's tick and status, as the player's cursor does.
inline std::int64_t visit(const midi::CMidiEvent* e) { return e->GetOwnTime() + e->GetStatus(); }

// Every track from its first event to its last, one track after the other.
void BM_WalkTrackByTrack(benchmark::State& state) {
    const midi::CMidiSequence& seq = millionNotes().GetSequence();
    std::int64_t events = 0;
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (int i = 0; i < kTracks; ++i) {
            const midi::CEventList& list = seq.GetTrack(i)->GetEvents();
            midi::ListLock lock(list);
            for (midi::ListKey key = list.GetFirstKey(); key != midi::kNoKey; ++events)
                sum += visit(static_cast<const midi::CMidiEvent*>(list.StepEvent(key, true)));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkTrackByTrack)->Unit(benchmark::kMillisecond);

// All tracks side by side, one event of each in turn, as a walk over all tracks at once goes.
// After a build in random order the events of a track lie scattered in memory; stepping the
// tracks in turn lets the loads of different tracks overlap.
void BM_WalkTracksSideBySide(benchmark::State& state) {
    const midi::CMidiSequence& seq = millionNotes().GetSequence();
    std::int64_t events = 0;
    for (auto _ : state) {
        std::int64_t sum = 0;
        const midi::CEventList* lists[kTracks];
        midi::ListKey keys[kTracks];
        for (int i = 0; i < kTracks; ++i) {
            lists[i] = &seq.GetTrack(i)->GetEvents();
            lists[i]->Lock();
            keys[i] = lists[i]->GetFirstKey();
        }
        for (int active = kTracks; active > 0;) {
            active = 0;
            for (int i = 0; i < kTracks; ++i) {
                if (keys[i] == midi::kNoKey) continue;
                sum += visit(static_cast<const midi::CMidiEvent*>(lists[i]->StepEvent(keys[i], true)));
                ++events;
                ++active;
            }
        }
        for (int i = 0; i < kTracks; ++i) lists[i]->Unlock();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkTracksSideBySide)->Unit(benchmark::kMillisecond);

}  // namespace
