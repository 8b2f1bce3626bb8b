// The four levels a cursor row selects below the score, by depth: 0 score part, 1 page,
// 2 system, 3 staff. For code that walks a row level by level.
#pragma once

#include "model/score_engine.h"

namespace model {

inline constexpr int kRowDepths = 4;

// The row's index at that depth, -1 when the row does not reach it.
inline int RowIndexAt(ScoreEngine& e, int row, int depth) {
    switch (depth) {
        case 0: return e.GetRowPartIndex(row);
        case 1: return e.GetRowPageIndex(row);
        case 2: return e.GetRowSystemIndex(row);
        case 3: return e.GetRowStaffIndex(row);
        default: return -1;
    }
}

// Selects the index at that depth on the row: the new level, 0 on failure.
inline int SelectRowAt(ScoreEngine& e, int row, int depth, int index) {
    switch (depth) {
        case 0: return e.SelectRowPart(row, index);
        case 1: return e.SelectRowPage(row, index);
        case 2: return e.SelectRowSystem(row, index);
        case 3: return e.SelectRowStaff(row, index);
        default: return 0;
    }
}

}  // namespace model
