// Building and releasing the block tree of a score.
//
// InsertChildBlock is the one way a score part, page, system or staff block enters a context:
// it keeps each parent's handle array dense and in order and leaves row 0 on the new block. The
// structure edits build on it and initialise the new block by level; InsertStaff is that for a
// staff (rectangle, size and first records).
#pragma once

#include <algorithm>
#include <unordered_set>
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

// Walks over the blocks of a context's tree. They read the blocks directly and move no cursor
// row; counts are clamped to the limits.
//
// fn(ScorePartBlockRef, int index) for every score part of the context.
template <class Fn>
void forEachScorePart(ScoreContext& ctx, Fn&& fn) {
    for (int i = 0; i < std::clamp<int>(ctx.scorePartCount, 0, kMaxScoreParts); ++i) {
        platform::BlockLock part(ctx.scorePartHandles[i]);
        if (part) fn(ScorePartBlockRef(part.data()), i);
    }
}
// fn(SystemBlockRef, int page, int system) for every system of a score part, page by page.
template <class Fn>
void forEachSystemOf(ScorePartBlockRef part, Fn&& fn) {
    for (int p = 0; p < std::clamp<int>(part.pageCount(), 0, kMaxPages); ++p) {
        platform::BlockLock page(part.pageHandle(p));
        if (!page) continue;
        PageBlockRef pg(page.data());
        for (int s = 0; s < std::clamp<int>(pg.systemCount(), 0, kMaxSystems); ++s) {
            platform::BlockLock system(pg.systemHandle(s));
            if (system) fn(SystemBlockRef(system.data()), p, s);
        }
    }
}
// fn(const StaffPlace&) for every staff of the context in score-part, page, system, staff order.
template <class Fn>
void forEachStaffBlock(ScoreContext& ctx, Fn&& fn) {
    forEachScorePart(ctx, [&](ScorePartBlockRef part, int i) {
        forEachSystemOf(part, [&](SystemBlockRef system, int page, int s) {
            for (int t = 0; t < std::clamp<int>(system.staffCount(), 0, kMaxStaves); ++t) {
                const StaffPlace place{i, page, s, t, system.staffHandle(t)};
                if (place.handle) fn(place);
            }
        });
    });
}
std::vector<StaffPlace> StaffPlacesOf(ScoreContext& ctx);

// Frees the score part, page and system blocks of a context (its rows must hold none of them)
// and leaves it without score parts; its staff blocks go into `staves` for the caller, which
// frees those no other context holds.
void FreeScoreTree(ScoreContext& ctx, std::unordered_set<BlockHandle>& staves);

// Frees a header with every context it holds, their blocks (a staff block shared by several
// contexts once), the staff snapshots and the record files of its undo history. The header pointer is invalid afterwards; when it
// was the current score, no score is current.
void DestroyScoreHeader(ScoreHeader* header);

}  // namespace store
