// MIDI to score as a whole (note stages, layout, the score written) at 1x, 4x and 16x the bars:
// the time per bar, and per 1,000 notes, must stay flat, so the fitted complexity reads N, not N^2.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "conversion/midi_to_score/midi_to_score.h"
#include "midi/document/mid_doc.h"
#include "midi/smf/smf_reader.h"
#include "model/score_model.h"
#include "platform/byte_cursor.h"
#include "store/score_header.h"
#include "store/score_tree.h"

namespace {

constexpr int kPpq = 480;
// Only the per-note rate uses this, so change it together with the two note loops in barsFile.
constexpr int kNotesPerBar = 7;  // five of the melody, two of the bass

// Writes the status byte for every event, without running status; key and velocity must stay below
// 128, as MIDI data bytes do.
void noteAt(platform::ByteWriter& out, std::uint32_t delta, std::uint8_t status, int key, int velocity) {
    out.smfVarLen(delta);
    out.u8(status);
    out.u8(std::uint8_t(key));
    out.u8(std::uint8_t(velocity));
}

// Two tracks in 4/4: a melody of eighths and quarters, a bass of half notes, `bars` bars long.
std::vector<std::uint8_t> barsFile(int bars) {
    platform::ByteWriter out;
    out.text("MThd");
    out.u32be(6);
    out.u16be(1);
    out.u16be(2);
    out.u16be(kPpq);
    for (int t = 0; t < 2; ++t) {
        out.text("MTrk");
        // The length is not known yet, so a zero is written and patched once the events are out.
        // `start` lies behind that field, so the length counts the events and the end-of-track but
        // not the header.
        const std::size_t sizeAt = out.size();
        out.u32be(0);
        const std::size_t start = out.size();
        const std::uint8_t on = std::uint8_t(0x90 | t), off = std::uint8_t(0x80 | t);
        for (int b = 0; b < bars; ++b) {
            if (t == 0) {
                // eighth, eighth, quarter, quarter, quarter
                const int lengths[5] = {kPpq / 2, kPpq / 2, kPpq, kPpq, kPpq};
                // Each note-on has delta 0 and so falls where the note before ends. The lengths
                // must add up to one 4/4 bar, 240 + 240 + 3 * 480 = 1920 ticks, to keep level with
                // the bass's 2 * 960.
                for (int i = 0; i < 5; ++i) {
                    // Keys stay within 60 to 78: bar 1 with i = 4 gives 60 + 17 % 19 = 77.
                    const int key = 60 + (b * 5 + i * 3) % 19;
                    noteAt(out, 0, on, key, 80);
                    noteAt(out, std::uint32_t(lengths[i]), off, key, 0);
                }
            } else {
                for (int i = 0; i < 2; ++i) {
                    const int key = 36 + (b * 7 + i * 5) % 17;
                    noteAt(out, 0, on, key, 70);
                    noteAt(out, 2 * kPpq, off, key, 0);
                }
            }
        }
        out.bytes(std::vector<std::uint8_t>{0x00, 0xFF, 0x2F, 0x00});
        out.patchU32be(sizeAt, std::uint32_t(out.size() - start));
    }
    return out.take();
}

void BM_MidiToScoreByBars(benchmark::State& state) {
    const int bars = int(state.range(0));
    const std::vector<std::uint8_t> bytes = barsFile(bars);
    conversion::midi_to_score::MidiToScoreOptions options;
    options.measuresPerSystem = 6;
    int pages = 0;
    for (auto _ : state) {
        // Reading the file and making an empty score are set-up, kept out of the time.
        state.PauseTiming();
        midi::CMidDoc doc;
        midi::ReadMidiData(doc.GetSequence(), bytes);
        doc.AfterLoad();
        store::ScoreHeader* header = store::AllocScoreHeader();
        store::ScoreContext* ctx = store::InitNewScore(header);
        {
            // The inner scope ends the engine before DestroyScoreHeader releases the header it was
            // given; the clock is stopped by then.
            model::ScoreModel engine(header, ctx);
            state.ResumeTiming();
            const auto result = conversion::midi_to_score::convertMidiToScore(doc, options, engine, "bench");
            state.PauseTiming();
            if (!result) state.SkipWithError(conversion::midi_to_score::conversionMessage(result.status).c_str());
            pages = result.geometry.pageCount;
        }
        store::DestroyScoreHeader(header);
        state.ResumeTiming();
    }
    state.SetComplexityN(bars);
    state.counters["pages"] = pages;
    state.counters["bars/s"] = benchmark::Counter(double(bars), benchmark::Counter::kIsIterationInvariantRate);
    // Inverted, the rate reads as seconds: 64 bars are 448 notes, so the time of one iteration is
    // divided by 0.448.
    state.counters["s/1000 notes"] = benchmark::Counter(double(bars * kNotesPerBar) / 1000,
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MidiToScoreByBars)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
