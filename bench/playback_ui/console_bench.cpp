// The console's strip pane with 64 strips: building it (about a thousand small widgets), and
// inserting and removing one strip, which moves the later rows instead of rebuilding them.
// Aims: build under 100 ms, a change under 5 ms.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"
#include "midi/ports/port_settings.h"
#include "playback_ui/console/strip_pane.h"

namespace {

using namespace playback_ui;

// 16 tracks of 4 channel slots each.
std::unique_ptr<midi::CMidDoc> makeDocument() {
    auto doc = std::make_unique<midi::CMidDoc>();
    doc->SetUndoRecording(false);
    static midi::NullMidiOutput silent;
    doc->SetOutput(&silent);
    midi::CMidiSequence& seq = doc->GetSequence();
    for (int t = 0; t < 16; ++t) {
        const int n = seq.AddTrack(false, midi::kNoTrack, false, false);
        midi::CMidiTrack* track = seq.GetTrack(n);
        midi::CMidiMetaEvent::EndOfTrack().PutIntoTrackList(*track, false, midi::kNoKey);
        for (int s = 0; s < 4; ++s) {
            midi::CMidiNote note(true);
            note.SetKey(60);
            note.SetChannel(s);
            note.InsertWithNoteOff(*track, true, false, midi::kOpenKey, 96, false, false);
        }
    }
    return doc;
}

void BM_BuildStripPane(benchmark::State& state) {
    midi::installPortSettingsTable();
    auto doc = makeDocument();
    for (auto _ : state) {
        StripPaneModel model;
        model.Build();
        CConsoleTrackStripDlg pane(model, nullptr);
        benchmark::DoNotOptimize(pane.RowCount());
    }
}
BENCHMARK(BM_BuildStripPane)->Unit(benchmark::kMillisecond);

void BM_InsertAndRemoveStrip(benchmark::State& state) {
    midi::installPortSettingsTable();
    auto doc = makeDocument();
    StripPaneModel model;
    model.Build();
    CConsoleTrackStripDlg pane(model, nullptr);
    const int track = model.Strip(0).Track();
    for (auto _ : state) {
        model.RemoveStrip(track, 1);
        model.InsertStrip(track, 1);
    }
    if (pane.RowCount() != 64) state.SkipWithError("rows lost");
}
BENCHMARK(BM_InsertAndRemoveStrip)->Unit(benchmark::kMillisecond);

}  // namespace
