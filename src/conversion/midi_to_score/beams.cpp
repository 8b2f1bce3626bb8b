/*
 * Decides which neighbouring short notes share a beam and which way the stems of a single voice
 * point. beamMeasure joins notes pair by pair within one measure and leaves the beam counts and
 * stem flags in the spans. setSingleVoiceStems reads those to find whole beamed runs, so beaming
 * has to come first.
 */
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
    // Callers pass codes beyond 4 in magnitude, so there is at least one beam: code 5 gives one,
    // code 6 two.
    a.beamsRight = std::abs(a.valueCode) - 4;
    b.beamsLeft = std::abs(b.valueCode) - 4;
    a.stemFlags = (a.stemFlags & ~kStemFlagged) | kStemBeamed;
    b.stemFlags = (b.stemFlags & ~kStemFlagged) | kStemBeamed;
}

}  // namespace

void beamMeasure(std::span<NoteSpan> spans, const MeasureSpan& m, int measureIndex, const ConversionTiming& t) {
    std::int32_t beat = std::max(1, (m.end - m.start) / std::max(1, m.numerator));
    // Halved so that a 2/2 measure of 1920 ticks is grouped in beats of 480, as 4/4 is.
    if (m.denominator == 2) beat = std::max(1, beat / 2);
    const bool twoBeats = !t.divideByBeats && beamsOverTwoBeats(m);
    auto onBeat = [&](const NoteSpan& s) { return (s.start - m.start) % beat == 0; };
    auto beatNumber = [&](const NoteSpan& s) { return (s.start - m.start) / beat; };

    // Chord notes with negative codes are left out, so neighbours here are successive in time.
    // Rests stay in, because they must interrupt a beam.
    std::vector<std::size_t> heads;
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].measure == measureIndex && (spans[i].isNote() || spans[i].isRest()) && spans[i].valueCode > 0)
            heads.push_back(i);
    // Pairs go from left to right: whether a beam continues depends on the beamsLeft that the
    // previous pair gave to a.
    for (std::size_t h = 0; h + 1 < heads.size(); ++h) {
        NoteSpan& a = spans[heads[h]];
        NoteSpan& b = spans[heads[h + 1]];
        if (!a.isNote() || !b.isNote() || a.valueCode <= 4 || b.valueCode <= 4) continue;
        // A gap, an overlap or a change between triplet and plain notes ends the beam.
        if (b.start != a.end || a.triplet != b.triplet) continue;
        bool beam;
        if (!twoBeats) {
            // A beam starts on a beat and goes on until the next note falls on one.
            beam = onBeat(a) || (!onBeat(b) && a.beamsLeft > 0);
        } else {
            // Beats count from 0 and a group starts on an even one. In 4/4 with beats of 480,
            // eighths at 0, 240, 480 and 720 join, since 480 is beat 1; the note at 960 is on beat
            // 2 and starts a new group.
            beam = (onBeat(a) && beatNumber(a) % 2 == 0) ||
                   ((!onBeat(b) || beatNumber(b) % 2 == 1) && (onBeat(a) || a.beamsLeft > 0));
        }
        if (beam) beamPair(a, b);
    }
    // Further notes of a chord follow the chord's first note.
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].isNote() && spans[i].valueCode < 0 && spans[i].measure == measureIndex) {
            // The span before already holds the values of the chord's first note, so they pass
            // down the chord one by one.
            spans[i].beamsLeft = spans[i - 1].beamsLeft;
            spans[i].beamsRight = spans[i - 1].beamsRight;
            spans[i].stemFlags = spans[i - 1].stemFlags;
        }
    }
}

void setSingleVoiceStems(std::span<NoteSpan> spans, Clef clef) {
    // Keys above these stems point down (the middle line's key).
    constexpr int kTrebleMiddleKey = 71;
    constexpr int kBassMiddleKey = 50;
    const int middle = clef == Clef::Bass ? kBassMiddleKey : kTrebleMiddleKey;
    auto down = [](NoteSpan& s) { s.stemFlags = (s.stemFlags & ~kStemUp) | kStemDown; };
    for (std::size_t i = 0; i < spans.size(); ++i) {
        NoteSpan& s = spans[i];
        if (!s.isNote() || s.valueCode <= 0 || s.valueCode == 2) continue;
        if (!(s.stemFlags & kStemBeamed)) {
            if (s.key > middle) down(s);
            continue;
        }
        // Notes inside a run were handled from its first note, which has no beams to the left.
        if (s.beamsLeft != 0) continue;
        // A beamed run: from here to the note without beams to the right, chords included.
        int sum = 0, count = 0;
        std::size_t end = i;
        for (std::size_t k = i; k < spans.size(); ++k) {
            if (!spans[k].isNote()) break;
            sum += spans[k].key;
            ++count;
            end = k;
            if (spans[k].valueCode > 0 && k > i && spans[k].beamsRight == 0) {
                // The last chord's further notes count towards the average and turn with the run.
                while (end + 1 < spans.size() && spans[end + 1].isNote() && spans[end + 1].valueCode < 0) {
                    ++end;
                    sum += spans[end].key;
                    ++count;
                }
                break;
            }
        }
        // The average key is rounded to the nearest integer, halves upwards: 71 and 72 give (143 +
        // 1) / 2 = 72, above the treble middle of 71, so the whole run points down.
        if (count > 0 && (sum + (count + 1) / 2) / count > middle)
            for (std::size_t k = i; k <= end; ++k) down(spans[k]);
    }
}

}  // namespace conversion::midi_to_score
