/*
 * Counts the staves that hold a staff block across the contexts of a header, and frees the block
 * once that count is zero. The count is taken by walking the staves each time and is stored
 * nowhere, so a block has to be out of its last staff before the free can succeed.
 */
#include "store/staff_sharing.h"

#include "store/score_cursor.h"
#include "store/score_tree.h"

namespace store {
namespace {

int countIn(ScoreContext& ctx, BlockHandle staff) {
    int n = 0;
    forEachStaffBlock(ctx, [&](const StaffPlace& p) { n += p.handle == staff; });
    return n;
}

}  // namespace

int CountStaffBlockUsers(ScoreHeader* header, BlockHandle staff) {
    int n = 0;
    forEachContextOf(header, [&](ScoreContext& c) { n += countIn(c, staff); });
    return n;
}

std::unordered_map<BlockHandle, int> StaffBlockUsers(ScoreHeader* header) {
    std::unordered_map<BlockHandle, int> users;
    forEachContextOf(header, [&](ScoreContext& c) {
        forEachStaffBlock(c, [&](const StaffPlace& p) { ++users[p.handle]; });
    });
    return users;
}

void DeselectStaffEverywhere(ScoreContext& ctx, BlockHandle staff) {
    forEachContextSharing(ctx, [&](ScoreContext& c) {
        for (int row = 0; row < kRowCount; ++row)
            if (c.rows[row].level >= kLevelStaff && c.rows[row].staffHandle == staff) DeselectStaff(c, row);
    });
}

bool FreeStaffIfUnheld(ScoreContext& ctx, BlockHandle staff) {
    if (!staff) return false;
    ScoreHeader* header = ctx.owner;
    const int users = header ? CountStaffBlockUsers(header, staff) : countIn(ctx, staff);
    if (users != 0) return false;
    // Cursor rows are not part of the count and may still select the block, so they let go of it
    // before its memory is released.
    DeselectStaffEverywhere(ctx, staff);
    platform::freeBlock(staff);
    return true;
}

}  // namespace store
