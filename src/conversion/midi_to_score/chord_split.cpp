#include <algorithm>

#include "conversion/midi_to_score/note_stages.h"

namespace conversion::midi_to_score {
namespace {

// Splits the chords of `spans` (sorted, highest key first within a start). `voiceCount` 0 means
// one voice: every note that outlasts the chord's shortest note is cut.
void splitChords(SpanList& spans, int voiceCount) {
    SpanList out;
    out.reserve(spans.size());
    std::size_t i = 0;
    while (i < spans.size()) {
        std::size_t j = i + 1;
        while (j < spans.size() && spans[j].start == spans[i].start) ++j;
        const std::size_t n = j - i;
        std::int32_t cut = spans[i].end;
        for (std::size_t k = i; k < j; ++k) cut = std::min(cut, spans[k].end);
        if (j < spans.size()) cut = std::min(cut, spans[j].start);

        bool split;
        if (voiceCount <= 0) {
            split = n > 1 || spans[i].end > cut;
        } else {
            const auto v = static_cast<std::size_t>(voiceCount);
            split = n > v || (n == v && spans[j - 1].end > cut);
        }
        SpanList pieces;
        std::size_t uncut = n;
        for (std::size_t k = i; k < j; ++k) {
            NoteSpan note = spans[k];
            const bool mayCut = voiceCount <= 0 || uncut >= static_cast<std::size_t>(voiceCount);
            if (split && mayCut && note.end > cut) {
                // The piece sounds on from the cut note: tie them so the note is heard once.
                pieces.push_back(cutTied(note, cut));
                --uncut;
            }
            out.push_back(std::move(note));
        }
        for (auto& p : pieces) out.push_back(std::move(p));
        i = j;
    }
    spans = std::move(out);
}

}  // namespace

void splitChordsSingleVoice(SpanList& spans) { splitChords(spans, 0); }

void splitChordsForVoices(SpanList& spans, int voiceCount) { splitChords(spans, std::clamp(voiceCount, 1, kMaxVoices)); }

Clef chooseClef(const SpanList& spans) {
    long sum = 0;
    long count = 0;
    for (const auto& s : spans) {
        if (!s.isNote()) continue;
        sum += s.key;
        ++count;
    }
    if (count == 0) return Clef::Treble;
    const double average = static_cast<double>(sum) / static_cast<double>(count);
    return (70.0 - average) < (average - 50.0) ? Clef::Treble : Clef::Bass;
}

}  // namespace conversion::midi_to_score
