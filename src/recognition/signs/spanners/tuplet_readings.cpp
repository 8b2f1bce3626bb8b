/*
 * Offers the measure check one more reading, in which column runs shaped like a tuplet printed
 * earlier on the staff are timed as that tuplet; nothing is written to the staff here.
 */
#include "recognition/signs/spanners/tuplet_readings.h"

#include <algorithm>

#include "recognition/signs/spanners/tuplet_shapes.h"
#include "store/column_records.h"

namespace recognition::signs::spanners {

void TupletReadings::offer(const measures::StaffMeasure& m, std::vector<measures::Reading>& out) {
    // The shapes of the tuplets printed before the measure on its staff, the longest first.
    std::vector<Shape> shapes;
    collectShapes(m.block, m.stave, shapes);
    const int left = store::RecordView(m.block.record(m.start)).box().left;
    shapes.erase(std::remove_if(shapes.begin(), shapes.end(), [&](const Shape& s) { return s.x >= left; }), shapes.end());
    // runsOfShapes takes the first shape that fits at a column, so a long shape must come before a
    // short one matching its opening.
    std::stable_sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& z) { return a.values.size() > z.values.size(); });
    measures::Reading runs{"the groups of a printed tuplet's shape as that tuplet", measures::kLikely, {}, {}};
    runs.timing.tuplets = runsOfShapes(m.block, m.start, m.end, m.stave, shapes, m.meter);
    if (!runs.timing.tuplets.empty()) out.push_back(std::move(runs));
}

}  // namespace recognition::signs::spanners
