/*
 * Puts records of a staff's stream back in x order by exchanging byte ranges inside the staff
 * block, so the block's length and its end stay as they were. A place is searched first by
 * comparing the ordering x of the records; the bytes then move through one rotation routine, which
 * also corrects the row's record slot. Moving a column takes its whole group along and then
 * reseats the staff's slurs by link id. An offset held from before a move may be stale afterwards,
 * so use the returned offset or search again.
 */
#include "model/record_reseating.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "model/score_model.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/store_hooks.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::StaffBlockRef;
using store::TagWord;
using store::tagWord;
using store::streams::nextRecord;

constexpr char letter(TagWord t) { return char(t >> 24); }

bool isColumn(TagWord t) { return store::streams::isColumnTag(t); }

// The records that belong to the note column before them.
bool isColumnMember(TagWord t) {
    return t == tagWord("stem") || t == tagWord("not~") || t == tagWord("beam") || t == tagWord("bea~") ||
           t == tagWord("tupl") || t == tagWord("tup~") || t == tagWord("arpg") || t == tagWord("tieb") ||
           t == tagWord("tie-");
}

int boxLeft(std::uint8_t* r) { return store::RecordView(r).box().left; }
int boxRight(std::uint8_t* r) { return store::RecordView(r).box().right; }

// The x by which a record is ordered: a continuation ('-', other than a slur's) by where it
// ends, an end record by its begin's x plus its offset, anything else by its anchor.
int orderX(StaffBlockRef b, int off, bool columnsByRightEdge) {
    std::uint8_t* r = b.record(off);
    const TagWord t = store::loadTag(r);
    switch (store::recordShape(t)) {
        case store::RecordShape::Group: return INT_MIN;
        case store::RecordShape::End: return store::RecordAnchorXInBlock(b, off);
        case store::RecordShape::Full: break;
    }
    if (letter(t) == '-' && t != tagWord("slu-")) return boxRight(r);
    if (columnsByRightEdge && isColumn(t)) return boxRight(r);
    return store::FullRecordAnchorX(r);
}

// The first record after the column at `off` that is not one of its members.
int afterColumnGroup(StaffBlockRef b, int off) {
    // Only an unbroken run of members counts: for column, stem, not~, text, stem the answer is the
    // offset of the text, and the second stem is left out.
    int next = nextRecord(b, off);
    while (next >= 0 && next < b.sendOffset() && isColumnMember(store::loadTag(b.record(next))))
        next = nextRecord(b, next);
    return next;
}

// The staff's opening run: bar lines first, then at most one clef, key and time signature, in
// that order. The offset of the first record after it.
int afterOpeningRun(StaffBlockRef b) {
    // Each sign is tried once and in a fixed order, so with a key signature followed by a clef the
    // run ends before that clef.
    int off = nextRecord(b, 0);
    while (off > 0 && off < b.sendOffset() && store::loadTag(b.record(off)) == tagWord("barl")) off = nextRecord(b, off);
    for (TagWord sign : {tagWord("clef"), tagWord("kysg"), tagWord("tmsg")})
        if (off > 0 && off < b.sendOffset() && store::loadTag(b.record(off)) == sign) off = nextRecord(b, off);
    return off;
}

// Where the record at `p` ends up when the bytes [lo, mid) and [mid, hi) change places.
int rotatedOffset(int p, int lo, int mid, int hi) {
    // With lo 100, mid 140 and hi 200, offset 110 becomes 170 and offset 150 becomes 110. Offsets
    // outside [lo, hi) keep their value.
    if (p < lo || p >= hi) return p;
    return p < mid ? p + (hi - mid) : p - (mid - lo);
}

void recreateStaffMidi(ScoreModel& model, int row) {
    if (store::ScoreContext* ctx = model.GetContext())
        store::storeHooks().CreateMidiOfStaff(*ctx, row, model.GetRowStaffIndex(row), model.GetRowSystemIndex(row),
                                              model.GetRowPageIndex(row), model.GetRowPartIndex(row));
}

int findLinked(StaffBlockRef b, TagWord tag, std::uint16_t id) {
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        if (store::loadTag(r) != tag) continue;
        const bool end = store::recordShape(tag) == store::RecordShape::End;
        if ((end ? store::LineEndRec(r).linkId() : store::SlurRec(r).linkId()) == id) return off;
    }
    return -1;
}

}  // namespace

bool MoveRecordRun(ScoreModel& model, int row, int from, int to, int count) {
    StaffBlockRef b = model.GetRowStaffBlock(row);
    if (!b || count <= 0 || from <= 0 || to <= 0 || from >= b.sendOffset() || to > b.sendOffset()) return false;
    int end = from;
    for (int i = 0; i < count; ++i) {
        end = nextRecord(b, end);
        if (end < 0 || end > b.sendOffset()) return false;
    }
    // `to` must be a record start outside the run.
    bool isStart = false;
    // Walking from 'sbeg' tells a record start from a byte inside a record; a target inside one
    // would cut that record in two when the bytes change places.
    for (int off = 0; off >= 0 && off <= to; off = nextRecord(b, off))
        if (off == to) isStart = true;
    if (!isStart || (to >= from && to <= end)) return false;
    // The two neighbouring ranges are the run and whatever it jumps over. Moving the run [100,
    // 140) before 60 exchanges [60, 100) with [100, 140); moving it to 200 exchanges [100, 140)
    // with [140, 200).
    const int lo = std::min(from, to), mid = to < from ? from : end, hi = to < from ? end : to;
    if (lo == mid || mid == hi) return false;
    std::uint8_t* base = b.record(0);
    std::rotate(base + lo, base + mid, base + hi);
    // The slot keeps offsets into the same stream, so each is mapped through the exchange. Its
    // record pointer is derived again from the corrected current offset, since the old address may
    // now hold other bytes.
    if (store::ScoreContext* ctx = model.GetContext()) {
        if (store::StaffRecordSlot* slot = store::CurrentStaffSlot(*ctx, row)) {
            for (std::int16_t* field : {&slot->previousTopLevel, &slot->column, &slot->stem, &slot->note,
                                        &slot->previous, &slot->current})
                *field = std::int16_t(rotatedOffset(*field, lo, mid, hi));
            slot->record = b.record(slot->current);
        }
    }
    return true;
}

int ReseatRecordByX(ScoreModel& model, int row, int offset, int partner, bool recreateMidi) {
    StaffBlockRef b = model.GetRowStaffBlock(row);
    if (!b || offset <= 0 || offset >= b.sendOffset()) return 0;
    std::uint8_t* r = b.record(offset);
    const TagWord tag = store::loadTag(r);
    const bool pedalEnd = tag == tagWord("ped^") && partner > 0 && partner < b.sendOffset() &&
                          store::loadTag(b.record(partner)) == tagWord("pedd");
    if (tag == tagWord("arpg") || letter(tag) == '~' || (letter(tag) == '^' && !pedalEnd)) return -1;
    const bool slur = tag == tagWord("slur") || tag == tagWord("slu-");
    int x;
    if (pedalEnd) x = store::PedalLineEndRec(r).xOffset() + boxLeft(b.record(partner));
    else x = orderX(b, offset, false);

    int place = 0;
    const int opening = afterOpeningRun(b);
    // The loop below starts after the opening run and would never meet a record inside it, so such
    // a record counts as already passed.
    bool pastSelf = offset < opening;
    for (int off = opening; off > 0 && off < b.sendOffset();) {
        const TagWord t = store::loadTag(b.record(off));
        const bool column = isColumn(t);
        const int next = column ? afterColumnGroup(b, off) : nextRecord(b, off);
        if (off == offset) {
            pastSelf = true;
        } else if (letter(t) != '~') {
            // For a slur, columns count by their right edge: a slur at 55 goes before a column
            // with anchor 50 and right edge 60, where another mark would go after it.
            const int at = orderX(b, off, slur);
            if (at > x) {
                place = off;
                break;
            }
            // Past the record's own position, each smaller x pushes the place further on. A record
            // at 50 followed by ones at 30, 40 and 70 ends up before the 70; without the 70 it
            // goes behind the 40.
            if (pastSelf && at < x && next > 0) place = next;
        }
        off = next;
    }
    if (place <= 0) return 0;
    const int length = nextRecord(b, offset) - offset;
    if (!MoveRecordRun(model, row, offset, place, 1)) return 0;
    if (recreateMidi) recreateStaffMidi(model, row);
    // When moving forward, the records jumped over close up by the record's length: 20 bytes at
    // 100 moved before 160 land at 140.
    return place < offset ? place : place - length;
}

bool ReseatMovedColumn(ScoreModel& model, int row, int column) {
    StaffBlockRef b = model.GetRowStaffBlock(row);
    if (!b || column <= 0 || column >= b.sendOffset() || !isColumn(store::loadTag(b.record(column)))) return false;
    const int x = store::FullRecordAnchorX(b.record(column));
    const int groupEnd = afterColumnGroup(b, column);
    int count = 0;
    for (int off = column; off >= 0 && off < groupEnd; off = nextRecord(b, off)) ++count;

    int target = -1;
    // Looks first for the earliest mark before the column that now lies to its right; other
    // columns and their members are no targets here.
    for (int off = nextRecord(b, 0); off > 0 && off < column; off = nextRecord(b, off)) {
        const TagWord t = store::loadTag(b.record(off));
        if (isColumn(t) || isColumnMember(t) || letter(t) == '~') continue;
        if (orderX(b, off, false) > x) {
            target = off;
            break;
        }
    }
    if (target < 0) {
        // Otherwise looks behind the group: a record at or beyond x becomes the target only after
        // a non-column left of x was passed. With x 100 and dynamics at 80 and 130 behind the
        // group, it ends up just before the 130. 'send' counts as infinitely far right, so a
        // trailing mark left of x still gives a target.
        bool sawLeft = false;
        for (int off = groupEnd; off > 0 && off <= b.sendOffset(); off = nextRecord(b, off)) {
            const TagWord t = store::loadTag(b.record(off));
            if (letter(t) == '~') continue;
            const bool send = off == b.sendOffset();
            const int at = send ? INT_MAX : orderX(b, off, false);
            if (at >= x) {
                if (sawLeft) target = off;
                sawLeft = false;
            } else if (!isColumn(t)) {
                sawLeft = true;
            }
            if (send) break;
        }
    }
    if (target > 0 && MoveRecordRun(model, row, column, target, count)) recreateStaffMidi(model, row);

    // Slurs: their ends first, then their starts.
    b = model.GetRowStaffBlock(row);
    // Link ids are gathered rather than offsets, because each reseat below can shift the records.
    std::vector<std::uint16_t> slurs;
    for (int off = 0; off >= 0; off = nextRecord(b, off))
        if (store::loadTag(b.record(off)) == tagWord("slur")) slurs.push_back(store::SlurRec(b.record(off)).linkId());
    for (std::uint16_t id : slurs) {
        for (TagWord t : {tagWord("slu-"), tagWord("slur")}) {
            b = model.GetRowStaffBlock(row);
            if (const int off = findLinked(b, t, id); off > 0) ReseatRecordByX(model, row, off, -1, true);
        }
    }
    return true;
}

}  // namespace model
