// Stepping through a staff's record stream, shared by the walks of the store. A step never
// passes 'send' and never stands still: a record whose length is below its header size (0 in a
// damaged stream) is stepped over like unknown bytes, one byte at a time up to the next known tag.
#pragma once

#include <cstdint>

#include "store/block_layouts.h"
#include "store/record_types.h"
#include "store/score_header.h"

namespace store::streams {

// The record's length when it holds at least its header, else 0.
inline int validLength(const std::uint8_t* r) {
    const int n = r[4];
    return n >= headerSize(loadTag(r)) ? n : 0;
}

inline bool isColumnTag(TagWord t) { return t == tagWord("vrte") || t == tagWord("grcn"); }

// A record start the row may stand on: inside the stream, 'send' included.
inline bool isStreamOffset(StaffBlockRef b, int off) { return off >= 0 && off <= b.sendOffset(); }

inline bool knownAt(StaffBlockRef b, int off) { return RecordTypeIndex(b.record(off)) >= 0; }

inline bool tagAt(StaffBlockRef b, int off, TagWord t) {
    return isStreamOffset(b, off) && loadTag(b.record(off)) == t;
}

// The first known record at or after off + step; -1 once that would pass 'send'.
inline int knownRecordFrom(StaffBlockRef b, int off, int step) {
    const int send = b.sendOffset();
    int next = off + (step > 0 ? step : 1);
    while (next <= send && !knownAt(b, next)) ++next;
    return next <= send ? next : -1;
}

// The record after the one at `off`; -1 after 'send'.
inline int nextRecord(StaffBlockRef b, int off) {
    if (off < 0 || off >= b.sendOffset()) return -1;
    return knownRecordFrom(b, off, validLength(b.record(off)));
}

int columnLength(const std::uint8_t* record, const std::uint8_t* limit);

// The top-level record after the one at `off` (a whole column is one step); -1 after 'send'.
inline int nextTopLevel(StaffBlockRef b, int off) {
    if (off < 0 || off >= b.sendOffset()) return -1;
    const std::uint8_t* r = b.record(off);
    int step = isColumnTag(loadTag(r)) ? columnLength(r, b.sendRecord()) : 0;
    if (step <= 0) step = validLength(r);
    return knownRecordFrom(b, off, step);
}

// The current staff of a row: its block and record slot, or nulls below staff level.
struct RowStaff {
    StaffBlockRef block;
    StaffRecordSlot* slot = nullptr;
    explicit operator bool() const { return slot != nullptr; }
    const std::uint8_t* limit() const { return block.sendRecord(); }
    std::uint8_t* setCurrent(int off) const {
        slot->current = std::int16_t(off);
        return slot->record = block.record(off);
    }
};

inline RowStaff rowStaff(ScoreContext& ctx, int row) {
    if (unsigned(row) >= unsigned(kRowCount)) return {};
    ScoreCursor& r = ctx.rows[row];
    if (r.level < kLevelStaff || !r.staff) return {};
    return {StaffBlockRef(r.staff), &r.slots[r.staffIndex]};
}

}  // namespace store::streams
