// The misreadings the stroke counts make, offered to the measure check: a beam stack counted one
// beam too many on every stem of a group (eighths read as sixteenths) or one too few, a dot read
// from a staccato mark or a dot lost, the flags of a lone stem or the shape of a rest read one value
// off, and the dotted note of a beamed dotted pair read without its dot.
#pragma once

#include "recognition/measures/measure_readings.h"

namespace recognition::measures {

class ValueReadings : public ReadingSource {
public:
    void offer(const StaffMeasure& m, std::vector<Reading>& out) override;
};

}  // namespace recognition::measures
