// The misreadings the stroke counts make, offered to the measure check: a beam stack counted one
// beam too many on every stem of a group (eighths read as sixteenths) or one too few, a dot read
// from a staccato mark or a dot lost, the flags of a lone stem or the shape of a rest read one value
// off, and the dotted note of a beamed dotted pair read without its dot.
#pragma once

#include <utility>
#include <vector>

#include "platform/geometry.h"
#include "recognition/measures/measure_readings.h"

namespace recognition::measures {

class ValueReadings : public ReadingSource {
public:
    // `oneMoreBeam`: the beamed stems (page stave, stem box on the page) whose ink shows one beam
    // more than was counted, a partial beam or two beams run together. With it, a beam more on
    // every stem of a group that holds no such stem is weighed as strokes the page does not show
    // (kUnseen): a plainly printed beam is read right more often than a flag or a rest's shape.
    ValueReadings() = default;
    explicit ValueReadings(const std::vector<std::pair<int, platform::Rect>>& oneMoreBeam)
        : m_oneMoreBeam(&oneMoreBeam) {}
    void offer(const StaffMeasure& m, std::vector<Reading>& out) override;

private:
    bool inkForOneMoreBeam(const StaffMeasure& m, const std::vector<int>& stems) const;

    const std::vector<std::pair<int, platform::Rect>>* m_oneMoreBeam = nullptr;
};

}  // namespace recognition::measures
