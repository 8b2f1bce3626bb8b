// The drawing of one staff's record stream: two passes in stream order hand every shown record to
// the routine of its tag (beams and cross-staff note lines first, everything else in the second
// pass), then the lyrics.
#pragma once

#include "model/painter.h"
#include "model/staff_metrics.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// Draws the staff of cursor row `row` with its metrics. 1 after a normal run; 0 when a lyric font
// cannot be selected (the music font is put back).
int DrawMeasureSymbols(ScoreModel& model, int row, Painter& p, const StaffMetrics& m);

}  // namespace model::draw
