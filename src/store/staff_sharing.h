// Staff blocks shared between the versions of a score.
//
// A copied score part, page or system is a block of its own, but a copied staff is the same
// staff block: every version in a header's context ring (and the working context of an edit)
// may hold the staff blocks of the others. A staff block is freed only once no context holds it.
#pragma once

#include <unordered_map>

#include "store/score_header.h"

namespace store {

// Calls fn(ScoreContext&) for every version in the header's ring and for its working context.
template <class Fn>
void forEachContextOf(ScoreHeader* header, Fn&& fn) {
    if (!header) return;
    for (ScoreContext* c : header->contexts)
        if (c) fn(*c);
    if (header->working) fn(*header->working);
}

// Calls fn(ScoreContext&) for `ctx` and then for every other context of its header: all that
// may hold the staff blocks `ctx` holds.
template <class Fn>
void forEachContextSharing(ScoreContext& ctx, Fn&& fn) {
    fn(ctx);
    forEachContextOf(ctx.owner, [&](ScoreContext& c) {
        if (&c != &ctx) fn(c);
    });
}

// How many staves of all versions and of the working context hold the block.
int CountStaffBlockUsers(ScoreHeader* header, BlockHandle staff);
// The same for every staff block at once: block -> number of staves holding it.
std::unordered_map<BlockHandle, int> StaffBlockUsers(ScoreHeader* header);

// Takes the block off every cursor row of every context that still selects it (the row goes
// to system level).
void DeselectStaffEverywhere(ScoreContext& ctx, BlockHandle staff);

// Frees a staff block that no context holds any more: of `ctx`'s header, or `ctx` alone when it
// has none. Answers whether it was freed.
bool FreeStaffIfUnheld(ScoreContext& ctx, BlockHandle staff);

}  // namespace store
