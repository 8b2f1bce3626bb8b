#include <algorithm>

#include "conversion/midi_to_score/note_stages.h"

namespace conversion::midi_to_score {

namespace {

// Cuts `note` at `tick`: the note ends there tied, the rest is returned as a new piece.
NoteSpan cutAt(NoteSpan& note, int voice, int measure, std::int32_t tick) {
    NoteSpan piece = cutTied(note, tick);
    piece.voice = voice;
    piece.measure = measure + 1;
    return piece;
}

}  // namespace

void splitNoteAt(SpanList& list, std::size_t noteIndex, int voice, int measure, std::int32_t tick) {
    NoteSpan piece = cutAt(list[noteIndex], voice, measure, tick);

    // The list is in start order and the piece starts after the note.
    std::size_t at = list.size();
    for (std::size_t k = noteIndex + 1; k < list.size(); ++k) {
        if (!list[k].isNote() || list[k].start < tick) continue;
        if (list[k].start == tick && list[k].key > piece.key) continue;
        at = k;
        break;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(piece));
}

namespace {

bool isTripletLength(std::int32_t wholeTicks, std::int32_t length) {
    return length > 0 && wholeTicks % length == 0 && (wholeTicks / length) % 3 == 0;
}

// Pieces cut off at a bar line or beat wait in a short list of their own, merged back in start
// order, so a long voice is never shifted for them.
class PieceQueue {
public:
    bool empty() const { return m_pieces.empty(); }
    const NoteSpan& front() const { return m_pieces.front(); }
    NoteSpan take() {
        NoteSpan s = std::move(m_pieces.front());
        m_pieces.erase(m_pieces.begin());
        return s;
    }
    void add(NoteSpan piece) {
        auto at = std::find_if(m_pieces.begin(), m_pieces.end(), [&](const NoteSpan& q) {
            return q.start > piece.start || (q.start == piece.start && q.key < piece.key);
        });
        m_pieces.insert(at, std::move(piece));
    }

private:
    SpanList m_pieces;
};

SpanList markVoice(SpanList pending, int voice, std::span<const MeasureSpan> measures, const ConversionTiming& t) {
    SpanList out;
    out.reserve(pending.size() + pending.size() / 2 + measures.size() + 1);
    PieceQueue pieces;
    std::size_t p = 0;
    // The next span in start order; a waiting piece goes before notes that start with it, unless
    // they are higher.
    auto pieceFirst = [&] {
        if (pieces.empty()) return false;
        if (p >= pending.size()) return true;
        const NoteSpan& a = pieces.front();
        const NoteSpan& b = pending[p];
        return a.start < b.start || (a.start == b.start && !(b.isNote() && b.key > a.key));
    };
    for (std::size_t i = 0; i < measures.size(); ++i) {
        const MeasureSpan& m = measures[i];
        const int mi = static_cast<int>(i);
        NoteSpan marker;
        marker.kind = kSpanBarLine;
        marker.start = m.start;
        marker.end = m.end;
        marker.measure = mi;
        marker.voice = voice;
        out.push_back(marker);
        const std::int32_t beat = std::max(1, t.ticksPerWhole / std::max(1, m.denominator));
        while (true) {
            const bool fromPieces = pieceFirst();
            if (!fromPieces && (p >= pending.size() || pending[p].start >= m.end)) break;
            if (fromPieces && pieces.front().start >= m.end) break;
            NoteSpan n = fromPieces ? pieces.take() : std::move(pending[p++]);
            if (n.isNote() && n.end > m.end) pieces.add(cutAt(n, voice, mi, m.end));
            if (t.divideByBeats && n.isNote()) {
                const std::int32_t offset = n.start - m.start;
                const std::int32_t nextBeat = m.start + (offset / beat + 1) * beat;
                if (offset % beat != 0 && n.end > nextBeat && !isTripletLength(t.ticksPerWhole, n.length()))
                    pieces.add(cutAt(n, voice, mi - 1, nextBeat));  // the piece stays in this measure
            }
            n.measure = mi;
            n.voice = voice;
            // A note quantised to nothing has no value to write.
            if (!n.isNote() || n.length() > 0) out.push_back(std::move(n));
        }
    }
    // A closing marker over one measure of the last time signature.
    NoteSpan closing;
    closing.kind = kSpanBarLine;
    closing.voice = voice;
    closing.measure = static_cast<int>(measures.size());
    closing.start = measures.empty() ? 0 : measures.back().end;
    const MeasureSpan last = measures.empty() ? MeasureSpan{} : measures.back();
    closing.end = closing.start + t.ticksPerWhole * last.numerator / std::max(1, last.denominator);
    out.push_back(closing);
    return out;
}

}  // namespace

void insertMeasureMarkers(Voices& voices, int voiceCount, std::span<const MeasureSpan> measures,
                          const ConversionTiming& timing) {
    for (int v = 0; v < std::clamp(voiceCount, 0, kMaxVoices); ++v) {
        voices[v].spans = markVoice(std::move(voices[v].spans), v, measures, timing);
        voices[v].index = v;
    }
    if (timing.smoothVoices) smoothVoices(voices, voiceCount);
}

}  // namespace conversion::midi_to_score
