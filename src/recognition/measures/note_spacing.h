// How far apart the engraver set the notes of a page. The room after a column grows with the time
// to the next one, by about the same width each time that time doubles; fitted over the measures
// of a page as they were read, it tells which of two readings that both make a measure add up puts
// its notes at the times the page's spacing gives them.
#pragma once

#include <span>

#include "recognition/measures/measure_timing.h"

namespace recognition::measures {

struct NoteSpacing {
    bool fitted = false;
    double base = 0;         // pixels of room after a column a quarter before the next
    double perDoubling = 0;  // pixels more each time the time to the next column doubles

    // The summed square of the difference between the room after each column of the measure and
    // the room its time to the next column calls for (pixels squared); 0 unfitted.
    double misfit(const MeasureTimes& t) const;
};

// The spacing of the measures' columns as timed; unfitted with too few columns or where the room
// does not grow with time.
NoteSpacing fitNoteSpacing(std::span<const MeasureTimes* const> measures);

}  // namespace recognition::measures
