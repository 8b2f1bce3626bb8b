// Building and releasing the block tree of a score.
//
// InsertChildBlock is the one way a score part, page, system or staff block enters a context:
// it keeps each parent's handle array dense and in order and leaves row 0 on the new block. The
// structure edits build on it and initialise the new block by level; InsertStaff is that for a
// staff (rectangle, size and first records).
#pragma once

#include <algorithm>
#include <vector>

#include "store/score_header.h"
#include "store/short_rect.h"

namespace store {

// Inserts a new zeroed child block of `childLevel` (32, 64, 128 or 256) into the element that
// row 0 holds at the level above, and selects it on row 0. Position 0 inserts first, a positive
// one after row 0's current child, a negative one before it; while row 0 has nothing of that
// level selected only 0 is accepted (any position when the parent has no children). Answers 1,
// or 0 with nothing changed when row 0 is above the parent level, the parent is full or memory
// is short. Rows 1 to 3 are not adjusted.
int InsertChildBlock(ScoreContext& ctx, int childLevel, int position);
// The same with a block that exists already (a shared staff block): it is stored, not
// allocated. Answers 1 or 0; the block is not freed on failure.
int InsertChildHandle(ScoreContext& ctx, int childLevel, int position, BlockHandle existing);

// Inserts a staff into row 0's system as InsertChildBlock does, with the given rectangle, an
// allocated size of 1,024 bytes and its first records (InitStaffRecords). Answers 1 or 0.
int InsertStaff(ScoreContext& ctx, int position, const ShortRect& rect);

// Takes the element that row 0 holds at `level` out of its parent: row 0 goes to the parent
// level, the parent's handle array closes the gap and its freed last place is cleared. The block
// is freed when `freeIt`. Rows 1 to 3 are not adjusted. Answers the handle taken out, or null
// (nothing changed) when row 0 is above `level`.
BlockHandle RemoveChildBlock(ScoreContext& ctx, int level, bool freeIt);

// One staff of a context's tree: its indexes and its block.
struct StaffPlace {
    int scorePart = 0;
    int page = 0;
    int system = 0;
    int staff = 0;
    BlockHandle handle = platform::kNullBlock;
};

// Calls fn(const StaffPlace&) for every staff of the context in score-part, page, system, staff
// order. It reads the blocks directly and moves no cursor row; counts are clamped to the limits.
template <class Fn>
void forEachStaffBlock(ScoreContext& ctx, Fn&& fn) {
    StaffPlace p;
    for (p.scorePart = 0; p.scorePart < std::clamp<int>(ctx.scorePartCount, 0, kMaxScoreParts); ++p.scorePart) {
        platform::BlockLock part(ctx.scorePartHandles[p.scorePart]);
        if (!part) continue;
        ScorePartBlockRef sp(part.data());
        for (p.page = 0; p.page < std::clamp<int>(sp.pageCount(), 0, kMaxPages); ++p.page) {
            platform::BlockLock page(sp.pageHandle(p.page));
            if (!page) continue;
            PageBlockRef pg(page.data());
            for (p.system = 0; p.system < std::clamp<int>(pg.systemCount(), 0, kMaxSystems); ++p.system) {
                platform::BlockLock system(pg.systemHandle(p.system));
                if (!system) continue;
                SystemBlockRef sy(system.data());
                for (p.staff = 0; p.staff < std::clamp<int>(sy.staffCount(), 0, kMaxStaves); ++p.staff) {
                    p.handle = sy.staffHandle(p.staff);
                    if (p.handle) fn(p);
                }
            }
        }
    }
}
std::vector<StaffPlace> StaffPlacesOf(ScoreContext& ctx);

// Frees a header with every context it holds, their blocks (a staff block shared by several
// contexts once), the staff snapshots and the record files of its undo history. The header pointer is invalid afterwards; when it
// was the current score, no score is current.
void DestroyScoreHeader(ScoreHeader* header);

}  // namespace store
