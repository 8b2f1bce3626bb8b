// Voice smoothing: after the bar-line markers, the voices of a staff are rebalanced measure by
// measure so that voice 0 holds the upper part and a chord is shared with a voice that rests
// while it sounds.
//
// 1. Range exchange: for neighbouring voices whose key ranges in a measure are in the wrong order
//    (the upper voice's highest key not above the lower voice's lowest), the two voices exchange
//    that measure's spans; repeated passes bubble the highest part into voice 0.
//    Then the voices are walked chord by chord: where a chord of the upper voice lies wholly
//    below the lower voice's chord that sounds with it (after widening the shorter of two
//    overlapping segments until their ends agree), both segments end before either voice goes
//    on and each starts once the other voice's notes before it have ended, the two segments
//    change voices.
// 2. Chord sharing: a chord of two or more notes in voice k - 1 whose span voice k leaves empty
//    gives its lower notes to voice k, cut at the widest key step (from the top; equal steps the
//    lowest wins; the step just above the lowest note gives the upper voice (n + 1) / 2 notes).
// Measures where a tie enters or leaves either voice are left alone, so every tie keeps both of
// its notes in one voice.
#include <algorithm>
#include <cstdint>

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

// The segment exchange of one measure. Each voice walks its spans of the measure a chord at a
// time; `pos` is where its segment begins and `stop` one past its last span.
void exchangeSegments(std::vector<VoiceMeasures>& voices, std::size_t m) {
    const int count = int(voices.size());
    auto list = [&](int v) -> SpanList* { return m < voices[std::size_t(v)].size() ? &voices[std::size_t(v)][m] : nullptr; };
    for (int v = 0; v < count; ++v)
        if (SpanList* l = list(v))
            l->erase(std::remove_if(l->begin() + 1, l->end(), [](const NoteSpan& s) { return s.isNote() && s.length() <= 0; }),
                     l->end());
    struct Segment {
        std::size_t pos = 1, stop = 1;
    };
    std::vector<Segment> seg(static_cast<std::size_t>(count));
    auto at = [&](int v) -> Segment& { return seg[std::size_t(v)]; };
    // The last span of a voice's segment when it is a note.
    auto last = [&](int v) -> const NoteSpan* {
        const SpanList* l = list(v);
        if (!l || at(v).stop <= at(v).pos) return nullptr;
        const NoteSpan& s = (*l)[at(v).stop - 1];
        return s.isNote() ? &s : nullptr;
    };
    // Where the voice goes on after index i: its next span, else its next marker.
    auto nextStart = [&](int v, std::size_t i) -> std::int32_t {
        const SpanList& l = *list(v);
        if (i < l.size()) return l[i].start;
        const VoiceMeasures& vm = voices[std::size_t(v)];
        return m + 1 < vm.size() && !vm[m + 1].empty() ? vm[m + 1].front().start : INT32_MAX;
    };
    // Where the voice's notes before index i have all ended (the measure's start without any).
    auto endBefore = [&](int v, std::size_t i) -> std::int32_t {
        const SpanList& l = *list(v);
        std::int32_t end = l.front().start;
        for (std::size_t k = 1; k < i; ++k) end = std::max(end, l[k].end);
        return end;
    };
    for (;;) {
        bool open = false;
        for (int v = 0; v < count; ++v) {
            const SpanList* l = list(v);
            Segment& s = at(v);
            if (!l || s.pos >= l->size()) {
                s.stop = s.pos;
                continue;
            }
            open = true;
            s.stop = s.pos + 1;
            while (s.stop < l->size() && (*l)[s.stop].start == (*l)[s.pos].start) ++s.stop;
        }
        if (!open) break;
        // Overlapping segments of neighbours: the one that ends first takes in what follows it
        // up to the other's end.
        for (bool changed = true; changed;) {
            changed = false;
            for (int k = 1; k < count; ++k) {
                const NoteSpan* a = last(k - 1);
                const NoteSpan* b = last(k);
                if (!a || !b || a->end == b->end || !(a->start < b->end && b->start < a->end)) continue;
                const int shorter = a->end < b->end ? k - 1 : k;
                const std::int32_t limit = std::max(a->end, b->end);
                const SpanList& l = *list(shorter);
                Segment& s = at(shorter);
                while (s.stop < l.size() && l[s.stop].isNote() && l[s.stop].end <= limit) {
                    ++s.stop;
                    changed = true;
                }
            }
        }
        for (int k = 1; k < count; ++k) {
            const NoteSpan* a = last(k - 1);
            const NoteSpan* b = last(k);
            if (!a || !b) continue;
            SpanList& upper = *list(k - 1);
            SpanList& lower = *list(k);
            Segment& su = at(k - 1);
            Segment& sl = at(k);
            if (upper[su.pos].key >= b->key) continue;
            if (std::max(a->end, b->end) > std::min(nextStart(k - 1, su.stop), nextStart(k, sl.stop))) continue;
            // Nor may it start before the other voice's notes before it end: a segment that
            // waited for its neighbour's next one would sound over that voice's last note, and
            // the voice, written one value after another, would push its later notes and the
            // measure's end back.
            if (lower[sl.pos].start < endBefore(k - 1, su.pos) || upper[su.pos].start < endBefore(k, sl.pos)) continue;
            if (touchesTie(voices[std::size_t(k - 1)], m) || touchesTie(voices[std::size_t(k)], m)) continue;
            const auto ub = upper.begin() + std::ptrdiff_t(su.pos), ue = upper.begin() + std::ptrdiff_t(su.stop);
            const auto lb = lower.begin() + std::ptrdiff_t(sl.pos), le = lower.begin() + std::ptrdiff_t(sl.stop);
            SpanList fromUpper(std::make_move_iterator(ub), std::make_move_iterator(ue));
            SpanList fromLower(std::make_move_iterator(lb), std::make_move_iterator(le));
            upper.erase(ub, ue);
            upper.insert(upper.begin() + std::ptrdiff_t(su.pos), std::make_move_iterator(fromLower.begin()),
                         std::make_move_iterator(fromLower.end()));
            lower.erase(lower.begin() + std::ptrdiff_t(sl.pos), lower.begin() + std::ptrdiff_t(sl.stop));
            lower.insert(lower.begin() + std::ptrdiff_t(sl.pos), std::make_move_iterator(fromUpper.begin()),
                         std::make_move_iterator(fromUpper.end()));
            su.stop = su.pos + fromLower.size();
            sl.stop = sl.pos + fromUpper.size();
        }
        // Every segment that ends first moves on.
        std::int32_t e = INT32_MAX;
        for (int v = 0; v < count; ++v)
            if (const NoteSpan* n = last(v)) e = std::min(e, n->end);
        for (int v = 0; v < count; ++v) {
            Segment& s = at(v);
            const NoteSpan* n = last(v);
            if (s.stop > s.pos && (!n || n->end <= e)) s.pos = s.stop;
        }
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
    for (std::size_t m = 0; m < measures; ++m) {
        exchangeRanges(cut, m);
        exchangeSegments(cut, m);
    }
    for (std::size_t m = 0; m < measures; ++m) shareChords(cut, m);
    for (int v = 0; v < count; ++v) {
        SpanList joined = join(std::move(cut[std::size_t(v)]));
        for (NoteSpan& s : joined) s.voice = v;
        voices[std::size_t(v)].spans = std::move(joined);
    }
}

}  // namespace conversion::midi_to_score
