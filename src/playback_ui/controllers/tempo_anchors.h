// Musical time from a position on a staff: between two anchors (bar lines, columns, the staff's
// end) whose measure, offset and x are known, a tempo source or a drawn point takes the time
// its x interpolates to. Times are column time units; the accumulated time counts from the
// staff's start.
#pragma once

#include <cstdint>

namespace playback_ui {

struct TempoAnchor {
    int measure = 0;
    std::uint32_t dX = 0;
    int x = 0;
    std::uint32_t time = 0;    // accumulated since the staff's start, at the measure's start
    std::uint32_t length = 0;  // length of the anchor's measure
};

struct MusicalTime {
    int measure = 0;
    std::uint32_t dX = 0;
};

// The time at x between `prev` and `next`: within one measure the offset is interpolated; across
// measures the accumulated time is, and split by the previous measure's length. The previous
// anchor's own time when the anchors do not advance (or its measure has no length).
MusicalTime InterpolateTempoTime(const TempoAnchor& prev, const TempoAnchor& next, int x, std::uint32_t tolerance);

// A tempo word's beats per minute as a tempo point takes it.
int TempoOfWord(std::uint32_t beatsPerMinute);

}  // namespace playback_ui
