#include <algorithm>

#include "conversion/midi_to_score/note_stages.h"

namespace conversion::midi_to_score {

std::int32_t noteValueOfSpan(NoteSpan& span, const ConversionTiming& t) {
    const std::int32_t whole = std::max(1, t.ticksPerWhole);
    std::int32_t a = std::max(0, span.length());
    span.triplet = false;
    if (t.tuplets && a > 0 && whole % a == 0 && (whole / a) % 3 == 0) {
        a = a * 3 / 2;
        span.triplet = true;
    }
    const std::int32_t slack = std::max(1, t.durationGrid / 4);
    int k = 0;
    // The longest power-of-two value the length (with a little slack) reaches; 1/1024 at the least.
    while (k < 10 && static_cast<std::int64_t>(a + slack) << k < whole) ++k;
    span.valueCode = k + 2;
    const std::int32_t e = whole >> k;
    std::int32_t rest = a - e;
    span.dots = 0;
    if (rest >= e / 2 && e / 2 > 0) {
        span.dots = 1;
        rest -= e / 2;
        if (rest >= e / 4 && e / 4 > 0) {
            span.dots = 2;
            rest -= e / 4;
        }
    }
    if (span.triplet) rest = rest * 2 / 3;
    return std::max(0, rest);
}

namespace {

void setStem(NoteSpan& s, int voice) {
    s.stemFlags = 0;
    if (!s.isNote() || s.valueCode <= 2) return;
    s.stemFlags = voice == 0 ? kStemUp : kStemDown;
    if (s.valueCode > 4) s.stemFlags |= kStemFlagged;
}

NoteSpan makeRest(std::int32_t start, std::int32_t end, int voice, int measure) {
    NoteSpan r;
    r.kind = kSpanRest;
    r.start = start;
    r.end = end;
    r.voice = voice;
    r.measure = measure;
    return r;
}

// Inserts `piece` after the spans that start no later than it, from `from` on.
void insertInOrder(SpanList& list, std::size_t from, std::size_t stop, NoteSpan piece) {
    std::size_t at = from;
    while (at < stop && list[at].start <= piece.start) ++at;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(piece));
}

// Spells the spans of one measure, [first, stop) after its marker at first - 1; returns the new stop.
std::size_t spellMeasure(SpanList& list, std::size_t first, std::size_t stop, const MeasureSpan& m, int voice,
                         int measure, const ConversionTiming& t) {
    if (first == stop) return stop;  // a measure without spans is filled later
    const std::int32_t gapLimit = t.durationGrid / 4;
    std::int32_t pos = m.start;
    // The chord being spelled: its start and end before any cut, its code and where it was cut.
    std::int32_t headStart = -1, headEnd = -1, headCode = 0, headCut = -1;
    std::size_t i = first;
    while (i < stop) {
        if (list[i].start - pos > gapLimit) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), makeRest(pos, list[i].start, voice, measure));
            ++stop;
        }
        NoteSpan& s = list[i];
        s.voice = voice;
        const bool chordMember = s.isNote() && i > first && list[i - 1].isNote() && s.start == headStart &&
                                 s.end == headEnd;
        if (chordMember) {
            s.valueCode = -headCode;
            s.dots = 0;
            s.triplet = list[i - 1].triplet;
            if (headCut >= 0) {
                NoteSpan piece = cutTied(s, headCut);
                piece.valueCode = 0;
                insertInOrder(list, i + 1, stop, std::move(piece));
                ++stop;
            }
            setStem(list[i], voice);
            ++i;
            continue;
        }
        headStart = s.start;
        headEnd = s.end;
        headCut = -1;
        const std::int32_t leftover = noteValueOfSpan(s, t);
        headCode = s.valueCode;
        setStem(s, voice);
        if (leftover >= std::max(1, t.durationGrid / 2)) {
            const std::int32_t cut = s.end - leftover;
            NoteSpan piece = s;
            piece.start = cut;
            piece.valueCode = 0;
            piece.dots = 0;
            if (s.isNote()) {
                piece.velocity = kSplitVelocity;
                piece.lyricLines.clear();
                piece.tieFlags = s.tieFlags;
                s.tieFlags |= kTiedToNext;
            }
            s.end = cut;
            headCut = cut;
            insertInOrder(list, i + 1, stop, std::move(piece));
            ++stop;
        }
        pos = std::max(pos, list[i].end);
        ++i;
    }
    if (pos < m.end && m.end - pos > gapLimit) {
        NoteSpan r = makeRest(pos, m.end, voice, measure);
        // A long closing rest is spelled in pieces like any other.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(stop), std::move(r));
        ++stop;
        while (true) {
            NoteSpan& last = list[stop - 1];
            const std::int32_t leftover = noteValueOfSpan(last, t);
            if (leftover < std::max(1, t.durationGrid / 2)) break;
            const std::int32_t cut = last.end - leftover;
            NoteSpan piece = makeRest(cut, last.end, voice, measure);
            last.end = cut;
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(stop), std::move(piece));
            ++stop;
        }
    }
    return stop;
}

// Splits every rest that starts off a beat and reaches past the next beat at that beat. Each
// part is spelled again, and what its value leaves uncovered becomes a rest of its own (the
// part from the beat on is treated in turn), so the voice still fills its measure.
void divideRestsByBeats(SpanList& list, std::size_t first, std::size_t stop, const MeasureSpan& m,
                        const ConversionTiming& t) {
    const std::int32_t beat = std::max(1, t.ticksPerWhole / std::max(1, m.denominator));
    for (std::size_t i = first; i < stop; ++i) {
        if (!list[i].isRest() || list[i].triplet) continue;
        const std::int32_t offset = list[i].start - m.start;
        const std::int32_t nextBeat = m.start + (offset / beat + 1) * beat;
        std::int32_t cut = -1;
        if (offset % beat != 0 && list[i].end > nextBeat) {
            cut = nextBeat;
        } else {
            const std::int32_t leftover = noteValueOfSpan(list[i], t);
            if (leftover >= std::max(1, t.durationGrid / 2)) cut = list[i].end - leftover;
        }
        if (cut <= list[i].start) continue;
        NoteSpan piece = makeRest(cut, list[i].end, list[i].voice, list[i].measure);
        list[i].end = cut;
        noteValueOfSpan(list[i], t);
        noteValueOfSpan(piece, t);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(piece));
        ++stop;
        --i;  // the shortened rest again: its value may still leave a rest of its own
    }
}

}  // namespace

void spellRhythms(Voices& voices, int voiceCount, std::span<const MeasureSpan> measures, const ConversionTiming& t) {
    for (int v = 0; v < std::clamp(voiceCount, 0, kMaxVoices); ++v) {
        SpanList& list = voices[v].spans;
        SpanList out;
        out.reserve(list.size() + list.size() / 4);
        std::size_t i = 0;
        // Each measure is spelled on its own copy, so the pieces and rests it gains never shift a long list.
        while (i < list.size()) {
            const bool marker = list[i].isBarLine() && list[i].measure < static_cast<int>(measures.size());
            out.push_back(std::move(list[i]));
            ++i;
            if (!marker) continue;
            const int mi = out.back().measure;
            SpanList segment;
            while (i < list.size() && !list[i].isBarLine()) segment.push_back(std::move(list[i++]));
            const std::size_t stop = spellMeasure(segment, 0, segment.size(), measures[mi], v, mi, t);
            if (t.divideByBeats) divideRestsByBeats(segment, 0, stop, measures[mi], t);
            for (auto& s : segment) out.push_back(std::move(s));
        }
        list = std::move(out);
    }
}

}  // namespace conversion::midi_to_score
