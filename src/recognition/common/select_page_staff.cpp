/*
 * Finds a staff by its number on the page by walking the systems in order and taking each one's
 * staff count off the number until it falls inside a system.
 */
#include "recognition/common/select_page_staff.h"

#include "store/score_cursor.h"
#include "store/score_levels.h"

namespace recognition::common {

int selectPageStaff(store::ScoreContext& ctx, int row, int n) {
    if (n < 0 || store::CursorLevel(ctx, row) < store::kLevelPage) return 0;
    store::DeselectSystem(ctx, row);
    int before = 0;
    for (int sys = 0; store::SelectSystem(ctx, row, sys); ++sys) {
        const int staves = store::StaffCount(ctx, row);
        if (staves <= 0) break;
        // With systems of 2 and 3 staves, n = 3 fails 3 < 2, then passes 3 < 5 and selects staff 1
        // of the second system.
        if (n < before + staves) return store::SelectStaff(ctx, row, n - before) ? 1 : 0;
        before += staves;
        store::DeselectSystem(ctx, row);
    }
    store::DeselectSystem(ctx, row);
    return 0;
}

}  // namespace recognition::common
