// Tuplet brackets with their numbers, in the document's bracket style: a curve, a horizontal
// square bracket, a square bracket along the slope, or the number alone.
#pragma once

#include <QString>
#include <cstdint>

#include "model/painter.h"
#include "model/staff_metrics.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// The "tupl" record at `offset`. 1.
int DrawTuplet(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
// "n" or, with the ratio view option or an uncommon ratio, "n:m".
QString TupletText(const std::uint8_t* tuplet);

}  // namespace model::draw
