// Bar lines: the strokes and repeat dots of the 17 bar-line types, with the ending (volta) hooks
// and numbers or the measure number above the top staff of a system.
#pragma once

#include "model/painter.h"
#include "model/staff_metrics.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// The stroke pattern of a bar-line type: bit 0 dots left, bit 1 dots right, bits 2 and up the
// stroke columns from left to right (a set bit draws a stroke). Unknown types draw one thin line.
int BarLinePattern(int type);

int DrawBarLine(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);

}  // namespace model::draw
