// Voice smoothing: after the bar-line markers, the voices of a staff are rebalanced measure by
// measure so that voice 0 holds the upper part and a chord is shared with a voice that rests
// while it sounds.
//
// 1. Range exchange: for neighbouring voices whose key ranges in a measure are in the wrong order
//    (the upper voice's highest key not above the lower voice's lowest), the two voices exchange
//    that measure's spans; repeated passes bubble the highest part into voice 0.
// 2. Chord sharing: a chord of two or more notes in voice k - 1 whose span voice k leaves empty
//    gives its lower notes to voice k, cut at the widest key step (from the top; equal steps the
//    lowest wins; the step just above the lowest note gives the upper voice (n + 1) / 2 notes).
// Measures where a tie enters or leaves either voice are left alone, so every tie keeps both of
// its notes in one voice.
#include <algorithm>

#include "conversion/midi_to_score/note_stages.h"

namespace conversion::midi_to_score {
namespace {

// One voice cut at its markers: element m holds the marker of measure m and its spans.
using VoiceMeasures = std::vector<SpanList>;

VoiceMeasures cutAtMarkers(SpanList spans) {
    VoiceMeasures out;
    for (NoteSpan& s : spans) {
        if (s.isBarLine() || out.empty()) out.emplace_back();
        out.back().push_back(std::move(s));
    }
    return out;
}

SpanList join(VoiceMeasures measures) {
    SpanList out;
    for (SpanList& m : measures)
        for (NoteSpan& s : m) out.push_back(std::move(s));
    return out;
}

struct KeyRange {
    int high = -1;
    int low = 256;
    bool hasNotes() const { return high >= 0; }
};

KeyRange rangeOf(const SpanList& measure) {
    KeyRange r;
    for (const NoteSpan& s : measure)
        if (s.isNote()) {
            r.high = std::max(r.high, int(s.key));
            r.low = std::min(r.low, int(s.key));
        }
    return r;
}

// Whether a tie leaves the measure, or arrives in it from the previous one.
bool touchesTie(const VoiceMeasures& v, std::size_t m) {
    auto tiedOut = [](const SpanList& measure) {
        return std::any_of(measure.begin(), measure.end(),
                           [](const NoteSpan& s) { return s.isNote() && (s.tieFlags & kTiedToNext); });
    };
    if (m < v.size() && tiedOut(v[m])) return true;
    return m > 0 && m - 1 < v.size() && tiedOut(v[m - 1]);
}

void exchangeRanges(std::vector<VoiceMeasures>& voices, std::size_t m) {
    const int count = int(voices.size());
    for (int s = 1; s < count; ++s)
        for (int k = s; k < count; ++k) {
            VoiceMeasures& upper = voices[std::size_t(k - 1)];
            VoiceMeasures& lower = voices[std::size_t(k)];
            if (m >= upper.size() || m >= lower.size()) continue;
            const KeyRange a = rangeOf(upper[m]), b = rangeOf(lower[m]);
            if (!a.hasNotes() || !b.hasNotes() || a.high > b.low) continue;
            if (touchesTie(upper, m) || touchesTie(lower, m)) continue;
            // The markers stay; the spans after them change voices.
            SpanList u(std::make_move_iterator(upper[m].begin() + 1), std::make_move_iterator(upper[m].end()));
            upper[m].erase(upper[m].begin() + 1, upper[m].end());
            upper[m].insert(upper[m].end(), std::make_move_iterator(lower[m].begin() + 1),
                            std::make_move_iterator(lower[m].end()));
            lower[m].erase(lower[m].begin() + 1, lower[m].end());
            lower[m].insert(lower[m].end(), std::make_move_iterator(u.begin()), std::make_move_iterator(u.end()));
        }
}

// Notes of `body` sounding in [start, end).
bool soundsIn(const SpanList& measure, std::int32_t start, std::int32_t end) {
    return std::any_of(measure.begin() + 1, measure.end(),
                       [&](const NoteSpan& s) { return s.isNote() && s.start < end && start < s.end; });
}

void shareChords(std::vector<VoiceMeasures>& voices, std::size_t m) {
    const int count = int(voices.size());
    for (int k = 1; k < count; ++k) {
        VoiceMeasures& upper = voices[std::size_t(k - 1)];
        VoiceMeasures& lower = voices[std::size_t(k)];
        if (m >= upper.size() || m >= lower.size()) continue;
        if (!rangeOf(lower[m]).hasNotes() || touchesTie(upper, m) || touchesTie(lower, m)) continue;
        SpanList& u = upper[m];
        for (std::size_t i = 1; i < u.size();) {
            std::size_t stop = i + 1;
            while (stop < u.size() && u[stop].isNote() && u[i].isNote() && u[stop].start == u[i].start) ++stop;
            const std::size_t n = stop - i;
            if (n < 2 || !u[i].isNote() || soundsIn(lower[m], u[i].start, u[i].end)) {
                i = stop;
                continue;
            }
            // Notes are highest first: the widest step between neighbours, from the top.
            std::size_t cut = i + 1;
            int widest = -1;
            for (std::size_t j = i + 1; j < stop; ++j) {
                const int step = int(u[j - 1].key) - int(u[j].key);
                if (step >= widest) {
                    widest = step;
                    cut = j;
                }
            }
            if (cut == stop - 1) cut = i + (n + 1) / 2;
            SpanList moved(std::make_move_iterator(u.begin() + std::ptrdiff_t(cut)),
                           std::make_move_iterator(u.begin() + std::ptrdiff_t(stop)));
            u.erase(u.begin() + std::ptrdiff_t(cut), u.begin() + std::ptrdiff_t(stop));
            for (NoteSpan& s : moved) s.voice = k;
            SpanList& l = lower[m];
            auto at = std::find_if(l.begin() + 1, l.end(), [&](const NoteSpan& s) { return s.start > moved.front().start; });
            l.insert(at, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
            i = cut;
        }
    }
}

}  // namespace

void smoothVoices(Voices& voices, int count) {
    count = std::clamp(count, 0, kMaxVoices);
    if (count < 2) return;
    std::vector<VoiceMeasures> cut;
    for (int v = 0; v < count; ++v) cut.push_back(cutAtMarkers(std::move(voices[std::size_t(v)].spans)));
    std::size_t measures = 0;
    for (const VoiceMeasures& v : cut) measures = std::max(measures, v.size());
    for (std::size_t m = 0; m < measures; ++m) exchangeRanges(cut, m);
    for (std::size_t m = 0; m < measures; ++m) shareChords(cut, m);
    for (int v = 0; v < count; ++v) {
        SpanList joined = join(std::move(cut[std::size_t(v)]));
        for (NoteSpan& s : joined) s.voice = v;
        voices[std::size_t(v)].spans = std::move(joined);
    }
}

}  // namespace conversion::midi_to_score
