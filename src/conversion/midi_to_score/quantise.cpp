#include <algorithm>

#include "conversion/midi_to_score/note_stages.h"

namespace conversion::midi_to_score {

void sortChordsByKey(SpanList& spans) {
    std::stable_sort(spans.begin(), spans.end(), [](const NoteSpan& a, const NoteSpan& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.key > b.key;
    });
}

void quantiseSpans(SpanList& spans, const ConversionTiming& t) {
    // Without tuplets the note-on grid is not used: starts and lengths share the duration grid.
    const std::int32_t startGrid = std::max(1, t.tuplets ? 2 * t.noteOnGrid : t.durationGrid);
    const std::int32_t lengthGrid = std::max(1, t.tuplets ? 2 * t.durationGrid : t.durationGrid);
    const std::int32_t d = std::max(1, t.durationGrid);
    for (auto& s : spans) {
        if (!s.isNote()) continue;
        const std::int32_t start = (s.start + startGrid / 2) / startGrid * startGrid;
        std::int32_t end;
        if (t.endMode == NoteEndMode::NoteOffs) {
            if (!t.tuplets) {
                end = (s.end + d / 2) / d * d;
            } else {
                const std::int32_t len = std::max(0, s.end - start);
                end = start + (len + lengthGrid - 1) / lengthGrid * lengthGrid;
            }
        } else {
            std::int32_t len = s.end - start;
            switch (t.lengthAdjust) {
                case LengthAdjust::Shorten: break;
                case LengthAdjust::Lengthen: len += startGrid - 1; break;
                case LengthAdjust::Justify: len += startGrid / 2; break;
            }
            len = std::max(0, len) / startGrid * startGrid;
            if (t.tuplets) len = (len + lengthGrid - 1) / lengthGrid * lengthGrid;
            end = start + len;
        }
        s.start = start;
        s.end = std::max(start, end);
    }
}

}  // namespace conversion::midi_to_score
