// Quantising: note starts and ends moved onto the grids of the options dialog.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "conversion/midi_to_score/note_stages.h"

namespace conversion::midi_to_score {

void sortChordsByKey(SpanList& spans) {
    std::stable_sort(spans.begin(), spans.end(), [](const NoteSpan& a, const NoteSpan& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.key > b.key;
    });
}

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

// A note that had a length and lost it to the grids keeps one step of the length grid, or the room
// up to the next note of its key when that is shorter: a staccato track (notes of a sixty-fourth
// on a sixteenth grid) is still all there. `spans` holds the quantised notes in start order;
// `stepEnd` is where each note would end after one step.
void restoreLengths(SpanList& spans, const std::vector<bool>& hadLength, const std::vector<std::int32_t>& stepEnd) {
    std::array<std::int32_t, 128> next;  // per key the start of its next note, after the group at hand
    next.fill(std::numeric_limits<std::int32_t>::max());
    std::size_t end = spans.size();
    while (end > 0) {
        std::size_t first = end - 1;
        while (first > 0 && spans[first - 1].start == spans[end - 1].start) --first;
        for (std::size_t k = first; k < end; ++k) {
            NoteSpan& s = spans[k];
            if (!s.isNote() || s.end > s.start || !hadLength[k]) continue;
            const std::int32_t room = next[s.key & 0x7F] - s.start;
            const std::int32_t step = stepEnd[k] - s.start;
            s.end = s.start + (room > 0 && room < step ? room : step);
        }
        for (std::size_t k = first; k < end; ++k)
            if (spans[k].isNote()) next[spans[k].key & 0x7F] = spans[k].start;
        end = first;
    }
}

}  // namespace

void quantiseSpans(SpanList& spans, const ConversionTiming& t) {
    // Everything is counted in steps of the start grid A: without tuplets the note-on grid is not
    // used, starts and lengths share the duration grid; with them A = 2N and lengths go by
    // B = 2D, a whole number of start steps since the note-on grid is the finer of the two.
    const std::int64_t whole = std::max(1, t.ticksPerWhole);
    const std::int64_t startDivisor = std::max(1, t.tuplets ? t.noteOnDivisor / 2 : t.durationDivisor);
    const std::int64_t lengthSteps = t.tuplets ? std::max<std::int64_t>(1, startDivisor / std::max(1, t.durationDivisor / 2)) : 1;
    auto tickOf = [&](std::int64_t step) { return std::int32_t((2 * step * whole + startDivisor) / (2 * startDivisor)); };
    auto nearestStep = [&](std::int64_t tick) { return floorDiv(2 * tick * startDivisor + whole, 2 * whole); };

    std::vector<bool> hadLength(spans.size(), false);
    std::vector<std::int32_t> stepEnd(spans.size(), 0);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        NoteSpan& s = spans[i];
        if (!s.isNote()) continue;
        hadLength[i] = s.end > s.start;
        const std::int64_t first = std::max<std::int64_t>(0, nearestStep(s.start));
        // The length from the quantised start, in start steps: lengthNumerator / whole.
        const std::int64_t lengthNumerator = std::int64_t(s.end) * startDivisor - first * whole;
        std::int64_t last;
        if (t.endMode == NoteEndMode::NoteOffs) {
            if (!t.tuplets) last = nearestStep(s.end);
            else last = first + ceilDiv(std::max<std::int64_t>(0, lengthNumerator), whole * lengthSteps) * lengthSteps;
        } else {
            std::int64_t steps = 0;
            switch (t.lengthAdjust) {
                case LengthAdjust::Shorten: steps = floorDiv(lengthNumerator, whole); break;
                case LengthAdjust::Lengthen: steps = ceilDiv(lengthNumerator, whole); break;
                case LengthAdjust::Justify: steps = floorDiv(2 * lengthNumerator + whole, 2 * whole); break;
            }
            steps = std::max<std::int64_t>(0, steps);
            if (t.tuplets) steps = ceilDiv(steps, lengthSteps) * lengthSteps;
            last = first + steps;
        }
        s.start = tickOf(first);
        s.end = std::max(s.start, tickOf(std::max(first, last)));
        stepEnd[i] = tickOf(first + lengthSteps);
    }
    restoreLengths(spans, hadLength, stepEnd);
}

int settleSameKeyOverlaps(SpanList& spans) {
    // `spans` is in start order: per key the note that sounds last so far.
    std::array<std::size_t, 128> sounding;
    sounding.fill(spans.size());
    std::vector<bool> merged(spans.size(), false);
    int count = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        NoteSpan& s = spans[i];
        if (!s.isNote() || s.end <= s.start) continue;
        std::size_t& last = sounding[s.key & 0x7F];
        if (last < spans.size() && spans[last].end > s.start) {
            NoteSpan& earlier = spans[last];
            if (earlier.start == s.start) {
                earlier.end = std::max(earlier.end, s.end);
                merged[i] = true;
                ++count;
                continue;
            }
            earlier.end = s.start;
        }
        last = i;
    }
    if (count > 0) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < spans.size(); ++i)
            if (!merged[i]) spans[kept++] = std::move(spans[i]);
        spans.resize(kept);
    }
    return count;
}

}  // namespace conversion::midi_to_score
