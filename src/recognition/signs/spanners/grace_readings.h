// Small chords as grace notes, offered to the measure check: a chord whose heads are narrower than
// the stave's but not so small that they were found only at grace size may be a grace note or a
// note of full value. The spanner pass writes it as a grace note only where that alone makes its
// measure add up; the check weighs it with the measure's other doubtful readings (a dot, a beam
// counted twice beside it).
#pragma once

#include <vector>

#include "recognition/measures/measure_readings.h"
#include "recognition/signs/spanners/spanner_candidates.h"

namespace recognition::signs::spanners {

class GraceReadings : public measures::ReadingSource {
public:
    explicit GraceReadings(const std::vector<SmallChord>& chords) : m_chords(chords) {}
    void offer(const measures::StaffMeasure& m, std::vector<measures::Reading>& out) override;

private:
    const std::vector<SmallChord>& m_chords;
};

}  // namespace recognition::signs::spanners
