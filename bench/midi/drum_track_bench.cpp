// The automatic drum track over a long score: 2,000 measures of 4/4 with a one-measure style of 64
// hits (sixteenths on four drums), about 128,000 notes appended in time order.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "midi/document/mid_doc.h"
#include "midi/objects/drum_track.h"
#include "midi/objects/note_event.h"

namespace {

// Times building a drum track for a score that holds a single far-off note. A style of 64 hits is
// saved once into a temporary folder, and a section list refers to it by name from measure 0. Each
// iteration then gets a new score, and its creation and release stay outside the timed part.
constexpr int kMeasures = 2000;
constexpr std::int32_t kMeasureTicks = 384;  // a new sequence's 4/4 measure

std::unique_ptr<midi::CMidDoc> scoreOfMeasures() {
    auto doc = std::make_unique<midi::CMidDoc>();
    doc->SetUndoRecording(false);
    midi::CMidiSequence& seq = doc->GetSequence();
    seq.InitNew();
    const int n = seq.AddTrack(true, midi::kNoTrack, false, false);
    midi::CMidiNote note(true);
    note.SetKey(60);
    // One note past the last measure, at tick 2000 * 384 + 10 = 768010, makes the sequence long
    // enough for all measures.
    note.SetTime(kMeasures * kMeasureTicks + 10);
    note.InsertWithNoteOff(*seq.GetTrack(n), true, false, midi::kOpenKey, 10, false, false);
    return doc;
}

void BM_BuildDrumTrack(benchmark::State& state) {
    QTemporaryDir dir;
    const std::filesystem::path folder(dir.path().toStdString());
    midi::SetStyleFolders({folder});
    midi::DrumStyle style;
    style.beatsPerMeasure = 4;
    // The index unpacks into beat, key and quarter of the beat: i = 37 gives beat 2, offset 250
    // and key 37.
    for (int i = 0; i < 64; ++i)
        style.hits.push_back({0, std::uint8_t(i / 16), std::uint16_t(i % 4 * 250), std::uint8_t(36 + i % 16 / 4), 200, 100});
    midi::SaveDrumStyle(style, folder / "Sixteenths.qvd");
    midi::DrumSectionList sections;
    sections.addSectionFrom("Sixteenths", 0);
    std::int64_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = scoreOfMeasures();
        state.ResumeTiming();
        midi::BuildDrumTrack(doc->GetSequence(), sections);
        state.PauseTiming();
        // Overwritten on each pass, so the counter shows the end tick of the last score, not a
        // sum.
        events = doc->GetSequence().GetEndTime();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["end tick"] = benchmark::Counter(static_cast<double>(events));
    midi::SetStyleFolders({});
}
BENCHMARK(BM_BuildDrumTrack)->Unit(benchmark::kMillisecond);

}  // namespace
