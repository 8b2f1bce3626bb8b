// Slur layout helpers shared with the score view; the slur layout itself is
// ScoreModel::LayoutSlurCurve (score_model.h).
#pragma once

#include "store/short_rect.h"

namespace model {

class ScoreModel;

// (last << 16) | first: the offsets of the first and last "vrte"/"grcn" column of the row's
// staff whose box meets the rectangle (staff coordinates); 0xFFFF in each half when none.
int FindColumnsInRect(ScoreModel& model, int row, const store::ShortRect& area);

}  // namespace model
