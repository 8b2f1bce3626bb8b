/*
 * Renders spans as compact text in which optional marks appear only when set, and derives the tick
 * size of both grids from their divisors.
 */
#include "conversion/midi_to_score/note_span.h"

#include <algorithm>

namespace conversion::midi_to_score {

std::string dump(const NoteSpan& s) {
    using std::to_string;
    if (s.isBarLine()) return "| " + to_string(s.start) + "-" + to_string(s.end) + " m" + to_string(s.measure);
    std::string out = std::string(s.isNote() ? "n " : "r ") + to_string(s.start) + "-" + to_string(s.end);
    if (s.isNote()) out += " k" + to_string(s.key) + " v" + to_string(s.velocity);
    // A negative code, as in "c-4", marks a further note of the preceding chord; 0 means not yet
    // spelled and prints nothing.
    if (s.valueCode != 0) out += " c" + to_string(s.valueCode) + std::string(static_cast<std::size_t>(s.dots), '.');
    if (s.triplet) out += " 3";
    if (s.tieFlags & kTiedToNext) out += " t";
    if (s.beamsLeft || s.beamsRight) out += " b" + to_string(s.beamsLeft) + "/" + to_string(s.beamsRight);
    return out;
}

std::string dump(const SpanList& spans) {
    std::string out;
    for (const auto& s : spans) out += dump(s) + "\n";
    return out;
}

void ConversionTiming::setGrids(int noteOnDivisorOfWhole, int durationDivisorOfWhole) {
    noteOnDivisor = std::max(1, noteOnDivisorOfWhole);
    durationDivisor = std::max(1, durationDivisorOfWhole);
    // Set ticksPerWhole first, since the steps derive from it. Division rounds down: 360 ticks
    // over 32 give 11, and never less than 1.
    noteOnGrid = std::max(1, ticksPerWhole / noteOnDivisor);
    durationGrid = std::max(1, ticksPerWhole / durationDivisor);
}

}  // namespace conversion::midi_to_score
