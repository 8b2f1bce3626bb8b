/*
 * Moves a cursor row through the records of its selected staff, finds records by offset, x or
 * point, and inserts new ones. The shared state is the row's slot for that staff, which holds the
 * current offset and record pointer and the column, stem and note last noted, with one step of
 * history. The stream can only be read forwards, so stepping back means rewinding and walking
 * again until the old place is reached. Inserting first seeks a position, then opens a gap there
 * through the block editing functions and writes the record's tag. InitStaffRecords lays down the
 * two end records that the walks rely on.
 */
#include "store/staff_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "store/record_groups.h"
#include "store/score_cursor.h"
#include "store/staff_block_editing.h"
#include "store/store_hooks.h"
#include "store/stream_steps.h"

namespace store {

using namespace streams;

namespace {

using Staff = RowStaff;

Staff staffOf(ScoreContext& ctx, int row) { return rowStaff(ctx, row); }

// Clearing the slot also drops the remembered column, stem, note and history, so nothing from the
// old place is mixed with the new one.
void rewind(Staff& s) {
    *s.slot = StaffRecordSlot{};
    s.setCurrent(0);
}

int anchorAt(StaffBlockRef b, int off) { return RecordAnchorXInBlock(b, off); }

// Slot fields are plain offsets and may be 0 or out of date, so the tag at the offset is checked
// before it is answered. A field of 0 names 'sbeg', which is none of these kinds, and gives kNone.
int kindOffset(ScoreContext& ctx, int row, std::int16_t StaffRecordSlot::*field, bool (*kind)(TagWord)) {
    Staff s = staffOf(ctx, row);
    if (!s) return kNone;
    const int off = s.slot->*field;
    return isStreamOffset(s.block, off) && kind(loadTag(s.block.record(off))) ? off : kNone;
}

bool isStemTag(TagWord t) { return t == tagWord("stem"); }
bool isNoteTag(TagWord t) { return t == tagWord("not~"); }

// The walk of SeekInsertPosition and SeekToX: top-level records are stepped over while their
// anchor lies below `bound`.
std::uint8_t* seekTopLevel(ScoreContext& ctx, int row, int x, int bound) {
    Staff s = staffOf(ctx, row);
    if (!s) return nullptr;
    // For x 500 and anchors 480 and 520 the walk stops on 520, so a new record goes in front of it
    // and after 480. An x left of 'sbeg' is refused with the cursor on 'sbeg'. An x exactly at its
    // anchor stops there, where MakeRoomAtCursor then refuses to insert.
    rewind(s);
    if (x < anchorAt(s.block, 0)) return nullptr;
    const int send = s.block.sendOffset();
    int steppedOver = 0;
    for (int off = 0;;) {
        const int anchor = anchorAt(s.block, off);
        // 'send' is also accepted when x lies up to half a record width beyond its anchor, so a
        // position right at the staff end still counts as on the staff.
        if (anchor >= bound || (off == send && anchor + RecordHalfWidth() >= x)) {
            s.slot->previous = std::int16_t(steppedOver);
            return s.setCurrent(off);
        }
        if (off == send) return nullptr;  // x lies beyond the staff end
        steppedOver = off;
        if (!NextTopLevelRecord(ctx, row)) {
            rewind(s);
            return nullptr;
        }
        off = s.slot->current;
    }
}

}  // namespace

std::uint8_t* StaffRecordArea(ScoreContext& ctx, int row) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    return b ? b.records() : nullptr;
}

std::uint8_t* CurrentRecord(ScoreContext& ctx, int row) {
    StaffRecordSlot* slot = CurrentStaffSlot(ctx, row);
    return slot ? slot->record : nullptr;
}

int CurrentRecordOffset(ScoreContext& ctx, int row) {
    StaffRecordSlot* slot = CurrentStaffSlot(ctx, row);
    return slot ? slot->current : kNone;
}

int CurrentColumnOffset(ScoreContext& ctx, int row) {
    return kindOffset(ctx, row, &StaffRecordSlot::column, isColumnTag);
}
int CurrentStemOffset(ScoreContext& ctx, int row) { return kindOffset(ctx, row, &StaffRecordSlot::stem, isStemTag); }
int CurrentNoteOffset(ScoreContext& ctx, int row) { return kindOffset(ctx, row, &StaffRecordSlot::note, isNoteTag); }

// Answers kNone when the first offset is no record, 0 when column, stem or note turns out to be
// something else, and the column offset when all three fit. The levels are checked in that order
// and the fields below a failed one are cleared. The cursor itself stays on the column; stem and
// note are only noted in the slot.
int SetCursorToNote(ScoreContext& ctx, int row, int columnOffset, int stemOffset, int noteOffset) {
    if (SetRecordOffset(ctx, row, columnOffset) == kNone) return kNone;
    Staff s = staffOf(ctx, row);
    StaffRecordSlot& slot = *s.slot;
    if (!isStreamOffset(s.block, columnOffset) || !isColumnTag(loadTag(s.block.record(columnOffset)))) {
        slot.column = slot.stem = slot.note = 0;
        return 0;
    }
    slot.column = std::int16_t(columnOffset);
    if (!tagAt(s.block, stemOffset, tagWord("stem"))) {
        slot.stem = slot.note = 0;
        return 0;
    }
    slot.stem = std::int16_t(stemOffset);
    if (!tagAt(s.block, noteOffset, tagWord("not~"))) {
        slot.note = 0;
        return 0;
    }
    slot.note = std::int16_t(noteOffset);
    return columnOffset;
}

std::uint8_t* FirstRecord(ScoreContext& ctx, int row) {
    Staff s = staffOf(ctx, row);
    if (!s) return nullptr;
    rewind(s);
    return s.slot->record;
}

int SetRecordOffset(ScoreContext& ctx, int row, int offset) {
    Staff s = staffOf(ctx, row);
    if (!s) return kNone;
    // Being inside the stream is not enough: the offset must also carry a known tag. A bad one
    // sends the cursor back to 'sbeg', so that it does not stay on a place the caller no longer
    // means.
    if (!isStreamOffset(s.block, offset) || !knownAt(s.block, offset)) {
        rewind(s);
        return kNone;
    }
    // The record before this one is not known without a walk, so the offset itself is noted.
    // PreviousRecord makes no use of this value and finds its own by walking.
    s.slot->previous = std::int16_t(offset);
    s.setCurrent(offset);
    return offset;
}

std::uint8_t* NextRecord(ScoreContext& ctx, int row) {
    Staff s = staffOf(ctx, row);
    if (!s) return nullptr;
    const int from = s.slot->current;
    const int next = nextRecord(s.block, from);
    // At the end of the stream the cursor stays where it was, in contrast to NextRecordOffset,
    // which rewinds.
    if (next < 0) return nullptr;
    s.slot->previous = std::int16_t(from);
    return s.setCurrent(next);
}

int NextRecordOffset(ScoreContext& ctx, int row) {
    Staff s = staffOf(ctx, row);
    if (!s) return kNone;
    // The current place is checked first, so that no step is taken from bytes that are not a
    // record. Reaching the end is treated like a bad place: the cursor goes back to 'sbeg', and
    // callers must not expect it to remain on the last record.
    if (!isStreamOffset(s.block, s.slot->current) || !knownAt(s.block, s.slot->current) ||
        !NextRecord(ctx, row)) {
        rewind(s);
        return kNone;
    }
    return s.slot->current;
}

std::uint8_t* NextTopLevelRecord(ScoreContext& ctx, int row) {
    Staff s = staffOf(ctx, row);
    if (!s) return nullptr;
    const int next = nextTopLevel(s.block, s.slot->current);
    if (next < 0) return nullptr;
    // One step of history is kept: the old column becomes the previous top-level record.
    // PreviousTopLevelRecord reads it after walking up to its target. Stem and note belong to the
    // column being left, so they are cleared.
    s.slot->previousTopLevel = s.slot->column;
    s.slot->column = std::int16_t(next);
    s.slot->stem = s.slot->note = 0;
    return s.setCurrent(next);
}

int NextTopLevelOffset(ScoreContext& ctx, int row) {
    Staff s = staffOf(ctx, row);
    // Unlike NextRecordOffset, a failure here leaves the cursor where it is.
    if (!s || !isStreamOffset(s.block, s.slot->current) || !knownAt(s.block, s.slot->current) ||
        !NextTopLevelRecord(ctx, row))
        return kNone;
    return s.slot->current;
}

std::uint8_t* PreviousRecord(ScoreContext& ctx, int row) {
    Staff s = staffOf(ctx, row);
    if (!s) return nullptr;
    const int target = s.slot->current;
    if (target <= 0) return nullptr;
    // With records at 0, 18 and 60 and the cursor on 60, the walk steps to 18 and then 60, at
    // which point `previous` holds 18. If the old offset is not a record start the walk runs off
    // the end, and the answer is null with the cursor on 'sbeg'.
    rewind(s);
    for (;;) {
        const int off = NextRecordOffset(ctx, row);
        if (off == kNone) return nullptr;
        if (off == target) break;
    }
    return s.setCurrent(s.slot->previous);
}

std::uint8_t* PreviousTopLevelRecord(ScoreContext& ctx, int row) {
    Staff s = staffOf(ctx, row);
    if (!s) return nullptr;
    // The target is the noted column and not the current record, so from a note inside a column
    // the answer is the top-level record before that column. With column 60 and the cursor at 90,
    // a top-level record at 18 is found. A column of 0 means there is nothing to go back to.
    const int column = s.slot->column;
    if (s.slot->current <= 0 || column == 0) return nullptr;
    rewind(s);
    for (;;) {
        const int off = NextTopLevelOffset(ctx, row);
        if (off == kNone) return nullptr;
        // Greater or equal, so the walk also ends when the noted column is no longer a record
        // start.
        if (off >= column) break;
    }
    s.slot->column = s.slot->previousTopLevel;
    return s.setCurrent(s.slot->previousTopLevel);
}

std::uint8_t* NextTopLevelSkippingSigns(ScoreContext& ctx, int row, int x) {
    std::uint8_t* r = NextTopLevelRecord(ctx, row);
    // Types above kTypeColumn are stepped over only while they lie left of x. One at or beyond x
    // is answered like any other record.
    while (r && RecordTypeIndex(r) > kTypeColumn && RecordAnchorX(ctx, row, CurrentRecordOffset(ctx, row)) < x)
        r = NextTopLevelRecord(ctx, row);
    return r;
}

std::uint8_t* PreviousTopLevelSkippingSigns(ScoreContext& ctx, int row) {
    std::uint8_t* r = PreviousTopLevelRecord(ctx, row);
    while (r && RecordTypeIndex(r) > kTypeColumn) r = PreviousTopLevelRecord(ctx, row);
    return r;
}

int TopLevelRecordLength(const std::uint8_t* record, const std::uint8_t* limit) {
    if (!record) return 0;
    // A column is measured together with what belongs to it, up to `limit`; for any other record
    // the length byte alone counts and `limit` plays no part.
    return isColumnTag(loadTag(record)) ? ColumnLength(record, limit) : record[4];
}

std::uint8_t* StepRecordInBlock(StaffBlockRef block, int& offset) {
    if (!block) return nullptr;
    const int send = block.sendOffset();
    // An offset outside the stream restarts the walk and answers the first record itself, not the
    // one after it.
    if (offset < 0 || offset > send) {
        offset = 0;
        return block.record(0);
    }
    const int length = validLength(block.record(offset));
    // Where no valid length can be read the step is a single byte, so the walk still advances and
    // can meet a later record. Callers therefore may be given places that are not record starts.
    offset += length ? length : 1;
    if (offset > send) {
        // Stepping from 'send' always passes the end, so the offset is pinned to 'send' and null
        // ends the walk.
        offset = send;
        return nullptr;
    }
    return block.record(offset);
}

int NearestRecordOffset(ScoreContext& ctx, int row, int offset, int* distance) {
    Staff s = staffOf(ctx, row);
    if (!s) return kNone;
    if (offset < 0) return offset;
    // The search spreads outwards one byte at a time and tries the later offset first. For offset
    // 50 with records at 46 and 54 it answers 54 with distance 4. It goes back as far as offset 0
    // and forward as far as twice the offset. A negative offset is handed back unchanged, with
    // `distance` not written.
    for (int i = 0; i <= offset; ++i) {
        if (isStreamOffset(s.block, offset + i) && knownAt(s.block, offset + i)) {
            if (distance) *distance = i;
            return offset + i;
        }
        if (isStreamOffset(s.block, offset - i) && knownAt(s.block, offset - i)) {
            if (distance) *distance = i;
            return offset - i;
        }
    }
    return kNone;
}

int ColumnOfStemOffset(ScoreContext& ctx, int row, int offset) {
    Staff s = staffOf(ctx, row);
    if (!s || !tagAt(s.block, offset, tagWord("stem"))) return kNone;
    // Records hold no link back to their column, so the bytes are searched backwards for the
    // nearest 'vrte' tag. Other column tags do not end the search.
    for (int off = offset; off >= 0; --off)
        if (loadTag(s.block.record(off)) == tagWord("vrte")) return off;
    return kNone;
}

int RecordAnchorX(ScoreContext& ctx, int row, int offset) {
    Staff s = staffOf(ctx, row);
    if (!s || !isStreamOffset(s.block, offset)) return kNone;
    return anchorAt(s.block, offset);
}

std::uint8_t* SeekInsertPosition(ScoreContext& ctx, int row, int x) { return seekTopLevel(ctx, row, x, x); }

std::uint8_t* SeekToX(ScoreContext& ctx, int row, int x) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    if (!b) return nullptr;
    const bool wide = CurrentScorePartBlock(ctx, row).settings() & ScorePartBlockRef::kWideSeekTolerance;
    // With a staff height of 80 and x 500 the bound becomes 480, so a record anchored at 485 is
    // stopped on, where SeekInsertPosition would step over it. The tests at both staff ends still
    // use x itself.
    return seekTopLevel(ctx, row, x, wide ? x - b.staffHeight() / 4 : x);
}

std::uint8_t* SeekColumnAtX(ScoreContext& ctx, int row, int x) {
    Staff s = staffOf(ctx, row);
    if (!s) return nullptr;
    rewind(s);
    if (x < anchorAt(s.block, 0)) return nullptr;
    const ShortRect staffRect = s.block.rect().get();
    // The best distance starts at the page y of the staff's middle, so the walk can only stop
    // early once a column was found.
    const int start = (staffRect.top + staffRect.bottom) / 2;
    const int send = s.block.sendOffset();
    int best = start, bestColumn = -1, bestBefore = 0, before = 0;
    for (int off = 0; off >= 0; off = nextTopLevel(s.block, off)) {
        if (loadTag(s.block.record(off)) == tagWord("vrte")) {
            const ShortRect box = loadShortRect(s.block.record(off) + 8);
            const int d = std::abs(x - (box.left + box.right) / 2);
            // Only a column whose box holds x can be chosen, and where boxes overlap the nearer
            // centre wins. For boxes 100 to 140 and 130 to 170, x 134 lies 14 from the first
            // centre and 16 from the second, so the walk stops with the first; x 136 takes the
            // second.
            if (d > best && best < start) break;
            if (box.left <= x && x <= box.right) {
                best = d;
                bestColumn = off;
                bestBefore = before;
            }
        }
        if (off == send) break;
        before = off;
    }
    // An x that falls in no column's box selects 'send', even when it lies between two columns.
    // Only beyond 'send' plus half a record width is the answer null, and the cursor is then on
    // 'sbeg'.
    if (bestColumn < 0) {
        if (anchorAt(s.block, send) + RecordHalfWidth() < x) return nullptr;
        bestColumn = send;
    }
    s.slot->previousTopLevel = s.slot->previous = std::int16_t(bestBefore);
    s.slot->column = std::int16_t(bestColumn);
    return s.setCurrent(bestColumn);
}

int FindColumnAtX(ScoreContext& ctx, int row, platform::Point pagePoint) {
    Staff s = staffOf(ctx, row);
    if (!s) return kNone;
    // Record boxes are measured from the staff's left edge, so the page x is shifted first. The
    // right edge is excluded here, unlike in SeekColumnAtX, so a shared edge belongs to the
    // right-hand column. No hit gives 0, a missing staff kNone, and the cursor does not move.
    const int x = pagePoint.x - s.block.rect().get().left;
    for (int off = 0; off >= 0; off = nextTopLevel(s.block, off)) {
        const std::uint8_t* r = s.block.record(off);
        if (isColumnTag(loadTag(r))) {
            const ShortRect box = loadShortRect(r + 8);
            if (box.left <= x && x < box.right) return off;
        }
    }
    return 0;
}

std::uint8_t* FindRecordAtPoint(ScoreContext& ctx, int row, platform::Point point, int recordType) {
    Staff s = staffOf(ctx, row);
    if (!s || recordType < 0) return nullptr;
    const TagWord wanted = typeTag(recordType);
    for (int off = 0; off >= 0; off = nextTopLevel(s.block, off)) {
        const std::uint8_t* r = s.block.record(off);
        const TagWord tag = loadTag(r);
        // Only records of the full shape carry a box at byte 8, so others are skipped before it is
        // read. A type of kRecordTypeCount or more accepts any such record. The first hit in
        // stream order wins, and without one the cursor stays put.
        if (recordShape(tag) != RecordShape::Full || (recordType < kRecordTypeCount && tag != wanted)) continue;
        if (loadShortRect(r + 8).contains(point.x, point.y)) {
            s.slot->column = std::int16_t(off);
            return s.setCurrent(off);
        }
    }
    return nullptr;
}

std::uint8_t* FindAnyRecordAtPoint(ScoreContext& ctx, int row, platform::Point point) {
    Staff s = staffOf(ctx, row);
    if (!s) return nullptr;
    // Goes through every record and not just the top level, so records inside a column can be hit
    // as well. The slot's column is not set here, unlike in FindRecordAtPoint.
    for (int off = 0; off >= 0; off = nextRecord(s.block, off)) {
        const std::uint8_t* r = s.block.record(off);
        if (recordShape(loadTag(r)) == RecordShape::Full && loadShortRect(r + 8).contains(point.x, point.y))
            return s.setCurrent(off);
    }
    return nullptr;
}

std::uint8_t* InsertRecordAtCursor(ScoreContext& ctx, int row, int n, int recordType) {
    // The length is checked before room is made, so a refused call opens no gap. n may exceed the
    // type's length, and the extra bytes stay zero.
    if (recordType < 0 || recordType >= kRecordTypeCount || n < typeLength(recordType)) return nullptr;
    return InitRecordTag(MakeRoomAtCursor(ctx, row, n), recordType);
}

std::uint8_t* InsertRecordAtX(ScoreContext& ctx, int row, int x, int n, int recordType) {
    if (recordType < 0 || recordType >= kRecordTypeCount || n < typeLength(recordType)) return nullptr;
    if (!SeekInsertPosition(ctx, row, x)) return nullptr;
    std::uint8_t* r = InitRecordTag(MakeRoomAtCursor(ctx, row, n), recordType);
    if (!r) return nullptr;
    if (recordShape(typeTag(recordType)) == RecordShape::Full) {
        const int w = RecordHalfWidth();
        // The staff block is looked up only now, because making room may have moved it.
        const int height = CurrentStaffBlock(ctx, row).staffHeight();
        // With half width 6, x 300 and height 80 the box is 294, 0, 306, 80. The half width goes
        // into byte 6, so the left edge plus that word gives x again.
        storeShortRect(r + 8, {std::int16_t(x - w), 0, std::int16_t(x + w), std::int16_t(height)});
        storeI16(r + 6, std::int16_t(w & 0xFF));
    }
    return r;
}

namespace {

// The staff height from the layout in force: its entry's staff size; the staff rectangle's height
// when the layout or the size table does not name one.
int newStaffHeight(ScoreContext& ctx, StaffBlockRef block, int staffIndex) {
    StaffLayoutRef layout = EffectiveStaffLayout(ctx, kEditRow);
    StaffSizeTableRef sizes = ctx.staffSizes();
    // The layout entry names a size and the size table gives its height. Each index is checked
    // against both the stored count and the table limit before it is used.
    if (layout && staffIndex < layout.count() && staffIndex < StaffLayoutRef::kMaxEntries) {
        const int size = layout.entry(staffIndex).sizeIndex();
        if (size < sizes.count() && size < StaffSizeTableRef::kMaxEntries) return sizes.height(size);
    }
    return block.staffHeight();
}

int partStaffRefOf(ScoreContext& ctx, int staffIndex) {
    StaffLayoutRef layout = EffectiveStaffLayout(ctx, kEditRow);
    if (layout && staffIndex < layout.count() && staffIndex < StaffLayoutRef::kMaxEntries) {
        const int ref = layout.entry(staffIndex).partStaffRef();
        if (ref < 37) return ref;
    }
    return staffIndex;
}

// A staff number 1024 x k, k the first of 0..35 no other initialised staff of the page uses; the
// staff's index in its system when all are taken. Numbers are read as unsigned words, so
// 1024 x 35 survives the signed field.
int freshStaffNumber(PageBlockRef page, BlockHandle self, int staffIndex) {
    bool used[kMaxStaves] = {};
    const int systems = std::min<int>(page.systemCount(), kMaxSystems);
    for (int i = 0; i < systems; ++i) {
        platform::BlockLock system(page.systemHandle(i));
        if (!system) continue;
        SystemBlockRef sys(system.data());
        const int staves = std::min<int>(sys.staffCount(), kMaxStaves);
        for (int j = 0; j < staves; ++j) {
            const BlockHandle h = sys.staffHandle(j);
            // The staff's own number does not count as taken, so initialising it again can give
            // the same number back.
            if (h == self) continue;
            platform::BlockLock staff(h);
            if (!staff) continue;
            StaffBlockRef st(staff.data());
            // For k 35 the number 35,840 is stored as -29,696; read as unsigned and shifted by 10
            // bits it gives 35 again. A 'send' offset of 0 marks a staff not yet initialised,
            // whose number is ignored.
            const int k = std::uint16_t(st.staffNumber()) >> 10;
            if (st.sendOffset() != 0 && k < kMaxStaves) used[k] = true;
        }
    }
    for (int k = 0; k < kMaxStaves; ++k)
        if (!used[k]) return 1024 * k;
    return 1024 * staffIndex;
}

}  // namespace

int InitStaffRecords(ScoreContext& ctx) {
    Staff s = staffOf(ctx, kEditRow);
    if (!s) return kNone;
    ScoreCursor& row0 = ctx.rows[kEditRow];
    StaffBlockRef b = s.block;
    const int staffIndex = row0.staffIndex;
    // The size comes from the memory block and not from the header, which is only filled in
    // further down.
    const int allocated = int(platform::blockSize(row0.staffHandle));

    const std::uint16_t number = std::uint16_t(freshStaffNumber(PageBlockRef(row0.page), row0.staffHandle, staffIndex));
    b.setStaffNumber(std::int16_t(number));
    b.setFirstStaffNumber(std::int16_t(number));

    // A staff initialised again starts empty.
    std::memset(b.records(), 0, std::size_t(allocated - StaffBlockRef::kHeaderSize));
    for (int v = 0; v < 4; ++v) b.setStemsOfVoice(v, 0);

    // The page's own format takes precedence, and the effective one is used only when the page has
    // none set. If neither exists, margin and width count as 0.
    PageFormatRef format = PageBlockRef(row0.page).pageFormat();
    if (!format.isSet()) format = EffectivePageFormat(ctx, kEditRow);
    const int margin = format ? format.leftMargin() : 0;
    const int width = format ? format.pageWidth() : 0;
    const int w = RecordHalfWidth();
    const std::int16_t height = std::int16_t(newStaffHeight(ctx, b, staffIndex));

    std::uint8_t* sbeg = InitRecordTag(b.record(0), kTypeStaffBegin);
    // The box is one unit wide and starts at least 2w + 1 left of the staff's origin. With w 6 a
    // margin of 100 gives -99 to -98, while a margin of 5 gives -13 to -12.
    storeShortRect(sbeg + 8, {std::int16_t(std::min(-2 * w - 1, 1 - margin)), 0,
                              std::int16_t(std::min(-2 * w, 2 - margin)), height});
    std::uint8_t* send = InitRecordTag(b.record(18), kTypeStaffEnd);
    storeShortRect(send + 8, {std::int16_t(width - 1), 0, std::int16_t(width), height});

    // 'sbeg' fills bytes 0 to 17 and 'send' 18 to 35, so the stream ends at 36. With 4 bytes of
    // string area, a block of 2,048 has 2,048 - 44 - 36 - 4 = 1,964 free.
    b.setSendOffset(18);
    b.setStreamEnd(36);
    b.setStringAreaLength(4);
    b.setNotesFromAbove(0);
    b.setNotesFromBelow(0);
    b.setAllocatedSize(std::uint16_t(allocated));
    b.setFreeBytes(std::int16_t(allocated - StaffBlockRef::kHeaderSize - 36 - 4));

    *s.slot = StaffRecordSlot{};
    // The cursor ends up behind 'send', where MakeRoomAtCursor refuses to insert, so callers must
    // seek a position before adding records.
    s.setCurrent(36);

    StoreHooks& hooks = storeHooks();
    const int partStaffRef = partStaffRefOf(ctx, staffIndex);
    hooks.EnsureStaffMidiTrack(ctx.owner, ctx, staffIndex, partStaffRef);
    for (int off : {0, 18}) {
        std::uint8_t* r = b.record(off);
        // The word at byte 16 holds the id of the record's link event. A record that already has
        // one is skipped, so no second event is made for it. The measure map is rebuilt once,
        // after both records have been handled.
        if (loadU16(r + 16) != 0) continue;
        ScoreLinkEvent e;
        e.scorePart = row0.scorePartIndex;
        e.page = row0.pageIndex;
        e.system = row0.systemIndex;
        e.recordOffset = off;
        e.partStaffRef = partStaffRef;
        e.staffIndex = staffIndex;
        storeU16(r + 16, hooks.InsertScoreLinkEvent(ctx.owner, ctx, e));
    }
    hooks.RebuildLinkedMeasureMap(ctx.owner, ctx);
    return 36;
}

}  // namespace store
