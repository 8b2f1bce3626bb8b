// MIDI to score on a dense file: a 5 MB type-1 file of 16 tracks, each playing three-note
// chords on every sixteenth, read and run through the note stages of every staff (quantising,
// chords, voices, bar lines, rhythm spelling, beams). Aim: under 1 s on one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "conversion/midi_to_score/conversion_options.h"
#include "conversion/midi_to_score/track_notes.h"
#include "midi/document/mid_doc.h"
#include "midi/smf/smf_reader.h"

namespace {

constexpr int kTracks = 16;
constexpr int kPpq = 480;
constexpr std::size_t kTargetBytes = 5u << 20;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void putVarLen(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = std::uint8_t(v & 0x7F);
        v >>= 7;
    } while (v && n < 4);
    while (n-- > 0) out.push_back(std::uint8_t(bytes[n] | (n ? 0x80 : 0)));
}

// Chords of three keys on every sixteenth, each a little detached, on the track's own channel.
std::vector<std::uint8_t> denseFile() {
    const std::size_t perTrack = kTargetBytes / (kTracks + 1);
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks + 1, kPpq >> 8, kPpq & 0xFF};
    const std::vector<std::uint8_t> conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    put32(file, std::uint32_t(conductor.size()));
    file.insert(file.end(), conductor.begin(), conductor.end());
    for (int t = 0; t < kTracks; ++t) {
        const std::uint8_t channel = std::uint8_t(t < 9 ? t : t + 1);  // never the drum channel
        std::vector<std::uint8_t> track;
        int step = 0;
        while (track.size() + 40 < perTrack) {
            const int root = 40 + (t * 3 + step * 5) % 36;
            const int keys[3] = {root, root + 4, root + 7};
            for (int k = 0; k < 3; ++k) {
                putVarLen(track, 0);
                track.insert(track.end(), {std::uint8_t(0x90 | channel), std::uint8_t(keys[k]), 90});
            }
            for (int k = 0; k < 3; ++k) {
                putVarLen(track, k == 0 ? kPpq / 4 - 10 : 0);
                track.insert(track.end(), {std::uint8_t(0x80 | channel), std::uint8_t(keys[k]), 0});
            }
            putVarLen(track, 10);
            track.insert(track.end(), {0xFF, 0x01, 0x00});  // an empty text keeps the pause
            ++step;
        }
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        put32(file, std::uint32_t(track.size()));
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

void BM_MidiToScoreNoteStages(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = denseFile();
    conversion::midi_to_score::MidiToScoreOptions options;
    std::size_t staves = 0, measures = 0;
    for (auto _ : state) {
        midi::CMidDoc doc;
        midi::ReadMidiData(doc.GetSequence(), bytes);
        const auto timing = conversion::midi_to_score::timingFor(options, doc.GetSequence().GetResolution());
        doc.RebuildMeasureMap();
        const auto plan = conversion::midi_to_score::planConversion(doc.GetSequence(), doc.GetMeasureMap(), timing, false);
        staves = plan.staves.size();
        measures = plan.measures.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["file_MB"] = double(bytes.size()) / double(1 << 20);
    state.counters["staves"] = double(staves);
    state.counters["measures"] = double(measures);
}
BENCHMARK(BM_MidiToScoreNoteStages)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reading alone, to tell the stages' share.
void BM_ReadDenseFile(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = denseFile();
    for (auto _ : state) {
        midi::CMidDoc doc;
        midi::ReadMidiData(doc.GetSequence(), bytes);
        doc.RebuildMeasureMap();
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_ReadDenseFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
