// Selects the n-th staff (0-based, counting the staves of the systems in order) of the current
// page on a cursor row: the localizer's stave slot n is the score's staff n of the page.
#pragma once

#include "store/score_header.h"

namespace recognition::common {

// 1 when selected; 0 when the row has no page, a system has no staff, or the page has fewer
// than n + 1 staves (the row is then left at page level).
int selectPageStaff(store::ScoreContext& ctx, int row, int n);

}  // namespace recognition::common
