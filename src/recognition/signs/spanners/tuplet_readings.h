// The tuplets a measure may hold unmarked, offered to the measure check: the groups of a tuplet's
// shape printed before on the staff, which an engraver leaves without their figure once the first
// showed it. The tuplet passes of the spanners write such groups only where they alone make the
// measure add up; the check weighs them with the measure's other doubtful readings (a speck read
// as a dot, a beam miscounted beside them).
#pragma once

#include "recognition/measures/measure_readings.h"

namespace recognition::signs::spanners {

class TupletReadings : public measures::ReadingSource {
public:
    void offer(const measures::StaffMeasure& m, std::vector<measures::Reading>& out) override;
};

}  // namespace recognition::signs::spanners
