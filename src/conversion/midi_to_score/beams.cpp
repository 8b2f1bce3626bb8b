#include <algorithm>

#include "conversion/midi_to_score/note_stages.h"

namespace conversion::midi_to_score {
namespace {

// Signatures whose beams may run over two beats.
bool beamsOverTwoBeats(const MeasureSpan& m) {
    if (m.denominator == 2) return true;
    if (m.numerator == 4 && m.denominator == 4) return true;
    if (m.denominator == 8) return m.numerator == 4 || m.numerator == 6 || m.numerator == 8 || m.numerator == 10 ||
                                   m.numerator == 12;
    return false;
}

void beamPair(NoteSpan& a, NoteSpan& b) {
    a.beamsRight = std::abs(a.valueCode) - 4;
    b.beamsLeft = std::abs(b.valueCode) - 4;
    a.stemFlags = (a.stemFlags & ~kStemFlagged) | kStemBeamed;
    b.stemFlags = (b.stemFlags & ~kStemFlagged) | kStemBeamed;
}

}  // namespace

void beamMeasure(std::span<NoteSpan> spans, const MeasureSpan& m, int measureIndex, const ConversionTiming& t) {
    std::int32_t beat = std::max(1, (m.end - m.start) / std::max(1, m.numerator));
    if (m.denominator == 2) beat = std::max(1, beat / 2);
    const bool twoBeats = !t.divideByBeats && beamsOverTwoBeats(m);
    auto onBeat = [&](const NoteSpan& s) { return (s.start - m.start) % beat == 0; };
    auto beatNumber = [&](const NoteSpan& s) { return (s.start - m.start) / beat; };

    std::vector<std::size_t> heads;
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].measure == measureIndex && (spans[i].isNote() || spans[i].isRest()) && spans[i].valueCode > 0)
            heads.push_back(i);
    for (std::size_t h = 0; h + 1 < heads.size(); ++h) {
        NoteSpan& a = spans[heads[h]];
        NoteSpan& b = spans[heads[h + 1]];
        if (!a.isNote() || !b.isNote() || a.valueCode <= 4 || b.valueCode <= 4) continue;
        if (b.start != a.end || a.triplet != b.triplet) continue;
        bool beam;
        if (!twoBeats) {
            beam = onBeat(a) || (!onBeat(b) && a.beamsLeft > 0);
        } else {
            beam = (onBeat(a) && beatNumber(a) % 2 == 0) ||
                   ((!onBeat(b) || beatNumber(b) % 2 == 1) && (onBeat(a) || a.beamsLeft > 0));
        }
        if (beam) beamPair(a, b);
    }
    // Further notes of a chord follow the chord's first note.
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].isNote() && spans[i].valueCode < 0 && spans[i].measure == measureIndex) {
            spans[i].beamsLeft = spans[i - 1].beamsLeft;
            spans[i].beamsRight = spans[i - 1].beamsRight;
            spans[i].stemFlags = spans[i - 1].stemFlags;
        }
    }
}

}  // namespace conversion::midi_to_score
