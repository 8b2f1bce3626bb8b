// The stems and columns of a staff the tuplet stages take their tuplets over, and the timing of a
// measure with tuplets tried over some of them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "recognition/signs/spanners/measure_timing.h"
#include "store/block_layouts.h"
#include "store/short_rect.h"

namespace recognition::signs::spanners {

// The measure (start, end) of the staff as its voices play it, with the stems of `tuplets` played
// in their ratios: the latest end of a voice (whole-measure rests left out), -1 for a measure that
// cannot be timed.
std::int64_t lengthWithTuplets(store::StaffBlockRef b, int start, int end, const Meter& meter,
                               const std::vector<TupletTrial>& tuplets);

// A page rectangle in the staff's coordinates, its edges in order.
store::ShortRect toStaff(store::StaffBlockRef b, const platform::Rect& page);
// The stems a tuplet over the rectangle would take, as the store's insertion takes them: the
// first stem of each (not grace) column touching it, up to the bar line after the first.
std::vector<int> stemsUnder(store::StaffBlockRef b, const store::ShortRect& rect);
// Whether the values of `stems` make `shown` notes of one plain value, as the notes a figure counts
// do (three eighths, or a quarter and an eighth, under a 3).
bool makeTheCount(store::StaffBlockRef b, const std::vector<int>& stems, int shown);
// A stem that already has a tuplet attached.
bool inTuplet(store::StaffBlockRef b, int stem);

// The columns of one measure with their stems (grace columns left out), and where it starts and ends.
struct MeasureColumns {
    int start = 0, end = -1;
    std::vector<std::vector<int>> stems;
};
// The measure holding `stem`; empty (end -1) when no measure does.
MeasureColumns measureHolding(store::StaffBlockRef b, int stem);

}  // namespace recognition::signs::spanners
