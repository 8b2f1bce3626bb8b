// The score the store's benchmarks work on: one score part of 5 pages x 10 systems x 20 staves
// (1,000 staves) on an A4 page at 300 dpi.
#pragma once

#include "store/score_cursor.h"
#include "store/score_tree.h"

namespace store::bench {

inline constexpr int kPages = 5, kSystems = 10, kStaves = 20;
inline constexpr int kStaffCount = kPages * kSystems * kStaves;

inline void buildBenchScore(ScoreContext& ctx) {
    PageFormatRef f = ctx.scorePageFormat();
    const std::int16_t words[12] = {1, 1, 0, 3, 300, 4, 2480, 3508, 100, 100, 150, 150};
    for (int i = 0; i < 12; ++i) f.setWord(i, words[i]);
    InsertChildBlock(ctx, kLevelScorePart, 0);
    for (int p = 0; p < kPages; ++p) {
        InsertChildBlock(ctx, kLevelPage, p ? 1 : 0);
        for (int s = 0; s < kSystems; ++s) {
            InsertChildBlock(ctx, kLevelSystem, s ? 1 : 0);
            for (int t = 0; t < kStaves; ++t)
                InsertStaff(ctx, t ? 1 : 0, {150, std::int16_t(t * 150), 2330, std::int16_t(t * 150 + 100)});
        }
    }
}

// Row 0 on staff `s` of the score, counted in score order.
inline void selectBenchStaff(ScoreContext& ctx, int s) {
    CursorPosition pos;
    pos.scorePartIndex = 0;
    pos.pageIndex = std::int16_t(s / (kSystems * kStaves));
    pos.systemIndex = std::int16_t(s / kStaves % kSystems);
    pos.staffIndex = std::int16_t(s % kStaves);
    SetCursorPosition(ctx, kEditRow, pos);
}

}  // namespace store::bench
