// Voices: the notes of one start go to the voices that are free then, one sub-chord (the notes
// of one end) a voice. A chord that finds no free voice is placed all the same, within the voice
// count: beside a chord of a busy voice that starts with it, as further notes of that chord, or
// else in the voice that frees first, whose sounding notes are cut there and go on as tied
// pieces. A chord in one voice has one end, so a note that would outlast it is cut as well; its
// piece comes back to the voice when its turn comes.
#include <algorithm>
#include <cstdlib>
#include <array>
#include <queue>

#include "conversion/midi_to_score/note_stages.h"

namespace conversion::midi_to_score {
namespace {

bool higherFirst(const NoteSpan& a, const NoteSpan& b) { return a.key > b.key; }

// Where to cut a single chord of notes (highest key first) into an upper and a lower part: below
// the largest key step, the highest of equal steps.
std::size_t upperPartEnd(const SpanList& notes) {
    int bestStep = 0;
    std::size_t cut = 0;
    for (std::size_t k = 1; k < notes.size(); ++k) {
        const int step = notes[k - 1].key - notes[k].key;
        if (step > bestStep) {
            bestStep = step;
            cut = k;
        }
    }
    if (bestStep == 0) {
        const auto n = static_cast<long>(notes.size());
        cut = static_cast<std::size_t>(std::max((n + 1) / 2 - 1, 1L));
    }
    return cut;
}

// Pieces cut off a voice's chord, waiting for their start; the earliest first, higher keys first.
struct LaterFirst {
    bool operator()(const NoteSpan& a, const NoteSpan& b) const {
        return a.start != b.start ? a.start > b.start : a.key < b.key;
    }
};
using PieceQueue = std::priority_queue<NoteSpan, std::vector<NoteSpan>, LaterFirst>;

class VoicePlacer {
public:
    VoicePlacer(Voices& voices, int voiceCount) : m_voices(voices), m_count(voiceCount) {}

    int highestVoice() const { return m_highest; }
    PieceQueue& pieces() { return m_pieces; }

    bool isFree(int v, std::int32_t t) const { return m_voices[v].busyUntil <= t; }

    // Appends a chord (highest key first, one start) to voice `v`, which is free at its start.
    // Notes that outlast the chord's shortest one are cut there; their pieces wait their turn.
    void place(int v, SpanList chord) {
        std::int32_t end = chord.front().end;
        for (const NoteSpan& n : chord) end = std::min(end, n.end);
        for (NoteSpan& n : chord) cut(n, v, end);
        ConversionVoice& voice = m_voices[v];
        voice.chordStart = chord.front().start;
        voice.busyUntil = end;
        for (NoteSpan& n : chord) append(v, std::move(n));
    }

    // Adds `chord` (one start, at which voice `v`'s chord starts too) to that chord: both end where
    // the shorter of them ends, the rest of the longer going on as pieces.
    void join(int v, SpanList chord) {
        ConversionVoice& voice = m_voices[v];
        std::int32_t end = voice.busyUntil;
        for (const NoteSpan& n : chord) end = std::min(end, n.end);
        const std::size_t first = chordBegin(v);
        for (std::size_t k = first; k < voice.spans.size(); ++k) cut(voice.spans[k], v, end);
        for (NoteSpan& n : chord) {
            cut(n, v, end);
            append(v, std::move(n));
        }
        voice.busyUntil = end;
        std::stable_sort(voice.spans.begin() + static_cast<std::ptrdiff_t>(first), voice.spans.end(), higherFirst);
    }

    // Ends voice `v`'s sounding chord at `t`, where `chord` starts: its notes are tied to pieces
    // that start at `t` and go on in the same voice with `chord` (returned highest first). A note
    // the chord strikes again ends there instead.
    SpanList interrupt(int v, std::int32_t t, SpanList chord) {
        ConversionVoice& voice = m_voices[v];
        for (std::size_t k = chordBegin(v); k < voice.spans.size(); ++k) {
            NoteSpan& n = voice.spans[k];
            if (n.end <= t) continue;
            const bool struck = std::any_of(chord.begin(), chord.end(), [&](const NoteSpan& c) { return c.key == n.key; });
            if (struck) {
                n.end = t;
                n.tieFlags &= ~kTiedToNext;
            } else {
                chord.push_back(pieceOf(n, v, t));
            }
        }
        voice.busyUntil = t;
        std::stable_sort(chord.begin(), chord.end(), higherFirst);
        return chord;
    }

    // The busy voice to hold a chord that found no free one: a voice whose chord starts with it
    // (the one nearest in pitch), else the voice that frees first.
    int busyVoiceFor(const SpanList& chord, std::int32_t t, bool& sameStart) const {
        int best = -1;
        for (int v = 0; v < m_count; ++v) {
            const ConversionVoice& voice = m_voices[v];
            if (voice.chordStart != t || voice.busyUntil <= t || voice.spans.empty()) continue;
            const int distance = std::abs(int(voice.spans.back().key) - int(chord.front().key));
            if (best < 0 || distance < std::abs(int(m_voices[best].spans.back().key) - int(chord.front().key))) best = v;
        }
        sameStart = best >= 0;
        if (sameStart) return best;
        for (int v = 0; v < m_count; ++v)
            if (best < 0 || m_voices[v].busyUntil < m_voices[best].busyUntil) best = v;
        return best;
    }

private:
    // The index of the first note of voice `v`'s last chord.
    std::size_t chordBegin(int v) const {
        const SpanList& spans = m_voices[v].spans;
        std::size_t k = spans.size();
        while (k > 0 && spans[k - 1].start == m_voices[v].chordStart) --k;
        return k;
    }

    static NoteSpan pieceOf(NoteSpan& n, int v, std::int32_t t) {
        NoteSpan piece = cutTied(n, t);
        piece.voice = v;
        return piece;
    }

    void cut(NoteSpan& n, int v, std::int32_t end) {
        if (n.end > end) m_pieces.push(pieceOf(n, v, end));
    }

    void append(int v, NoteSpan n) {
        ConversionVoice& voice = m_voices[v];
        n.voice = v;
        voice.highestKey = std::max<int>(voice.highestKey, n.key);
        voice.lowestKey = std::min<int>(voice.lowestKey, n.key);
        voice.lastEnd = n.end;
        voice.spans.push_back(std::move(n));
        m_highest = std::max(m_highest, v);
    }

    Voices& m_voices;
    int m_count;
    int m_highest = -1;
    PieceQueue m_pieces;
};

}  // namespace

VoiceAssignment assignVoices(const SpanList& spans, Voices& voices, const ConversionTiming& timing) {
    VoiceAssignment result;
    const int v = std::clamp(timing.singleVoice ? 1 : timing.voiceCount, 1, kMaxVoices);
    for (int i = 0; i < kMaxVoices; ++i) voices[i].index = i;
    VoicePlacer placer(voices, v);
    PieceQueue& pieces = placer.pieces();

    std::size_t i = 0;
    while (true) {
        // A note without length has no value to write and holds no voice.
        while (i < spans.size() && (!spans[i].isNote() || spans[i].end <= spans[i].start)) ++i;
        const bool fromSpans = i < spans.size();
        if (!fromSpans && pieces.empty()) break;
        const std::int32_t t = !fromSpans ? pieces.top().start
                               : pieces.empty() ? spans[i].start
                                                : std::min(spans[i].start, pieces.top().start);

        // Pieces go back to the voice they were cut in while it is free, so their ties hold.
        SpanList group;
        std::array<SpanList, kMaxVoices> returning;
        while (!pieces.empty() && pieces.top().start == t) {
            NoteSpan p = pieces.top();
            pieces.pop();
            const int origin = p.voice;
            if (origin >= 0 && origin < v && placer.isFree(origin, t)) returning[origin].push_back(std::move(p));
            else group.push_back(std::move(p));
        }
        for (int k = 0; k < v; ++k)
            if (!returning[k].empty()) placer.place(k, std::move(returning[k]));
        for (; i < spans.size() && spans[i].start == t; ++i)
            if (spans[i].isNote() && spans[i].end > spans[i].start) group.push_back(spans[i]);
        if (group.empty()) continue;
        std::stable_sort(group.begin(), group.end(), higherFirst);

        // Sub-chords: consecutive notes of one end.
        std::vector<SpanList> subs;
        for (std::size_t k = 0; k < group.size();) {
            std::size_t e = k + 1;
            while (e < group.size() && group[e].end == group[k].end) ++e;
            subs.emplace_back(group.begin() + static_cast<std::ptrdiff_t>(k), group.begin() + static_cast<std::ptrdiff_t>(e));
            k = e;
        }
        std::vector<int> free;
        for (int k = 0; k < v; ++k)
            if (placer.isFree(k, t)) free.push_back(k);

        if (timing.splitOverlappingChords && v > 1 && subs.size() == 1 && subs[0].size() >= 2 &&
            static_cast<int>(free.size()) == v) {
            const std::size_t cut = upperPartEnd(subs[0]);
            SpanList lower(subs[0].begin() + static_cast<std::ptrdiff_t>(cut), subs[0].end());
            subs[0].resize(cut);
            subs.push_back(std::move(lower));
        }
        std::size_t s = 0;
        for (; s < subs.size() && s < free.size(); ++s) placer.place(free[s], std::move(subs[s]));
        for (; s < subs.size(); ++s) {
            bool sameStart = false;
            const int w = placer.busyVoiceFor(subs[s], t, sameStart);
            if (sameStart) {
                placer.join(w, std::move(subs[s]));
                continue;
            }
            placer.place(w, placer.interrupt(w, t, std::move(subs[s])));
        }
    }
    result.highestVoice = placer.highestVoice();

    // A chord note cut in two before this stage is tied to its piece, in whichever voice the
    // piece went: the tie is drawn across voices. A piece that found no voice leaves the note
    // untied.
    std::vector<std::pair<std::int32_t, int>> starts;
    for (int k = 0; k < v; ++k)
        for (const NoteSpan& s : voices[k].spans) starts.emplace_back(s.start, s.key);
    std::sort(starts.begin(), starts.end());
    for (int k = 0; k < v; ++k)
        for (NoteSpan& s : voices[k].spans)
            if ((s.tieFlags & kTiedToNext) && !std::binary_search(starts.begin(), starts.end(), std::make_pair(s.end, int(s.key))))
                s.tieFlags &= ~kTiedToNext;
    return result;
}

}  // namespace conversion::midi_to_score
