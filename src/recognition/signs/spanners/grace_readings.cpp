/*
 * Turns each small chord lying inside the given measure into a separate reading that times just
 * that chord's column as a grace.
 */
#include "recognition/signs/spanners/grace_readings.h"

#include "recognition/signs/spanners/emit_spanners.h"
#include "recognition/signs/spanners/tuplet_stems.h"

namespace recognition::signs::spanners {

void GraceReadings::offer(const measures::StaffMeasure& m, std::vector<measures::Reading>& out) {
    // One reading per chord: the check tries them alone and in pairs.
    for (const SmallChord& c : m_chords) {
        if (c.stave != m.stave) continue;
        const int column = smallChordColumn(m.block, toStaff(m.block, c.box));
        // Both bounds are exclusive: with start 100 and end 200, columns 101 to 199 pass and a
        // chord at 100 or 200 is skipped.
        if (column <= m.start || column >= m.end) continue;
        measures::Reading r{"a small chord as a grace note", measures::kPlausible, {}, {}};
        r.timing.graces.push_back(column);
        out.push_back(std::move(r));
    }
}

}  // namespace recognition::signs::spanners
