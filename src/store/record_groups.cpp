/*
 * Walks the tagged, variable-length records of a staff: a column, then its stems, each with its
 * attachments and notes, and each note with its ties. The length functions measure such a group
 * from a raw pointer and a limit. The select functions step the row's slot by these lengths, so a
 * column must be set before a stem is selected, and a stem before a note. The point functions turn
 * a position into a pitch step, a stem or a note head; those that select a stem leave the slot on
 * it for the calls that follow.
 */
#include "store/record_groups.h"

#include <algorithm>

#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace store {

using namespace streams;

namespace {

constexpr TagWord kStem = tagWord("stem");
constexpr TagWord kNote = tagWord("not~");

bool isTieTag(TagWord t) { return t == tagWord("tieb") || t == tagWord("tie-"); }
// The kinds counted with a stem when they follow it directly. Ties are among them, so a tie ahead
// of the first note goes with the stem, while one after a note goes with that note.
bool isAttachmentTag(TagWord t) {
    return t == tagWord("beam") || t == tagWord("bea~") || t == tagWord("tupl") || t == tagWord("tup~") ||
           isTieTag(t);
}

// The length of the record at p when it is whole and ends at or before the limit, else 0.
int fitLength(const std::uint8_t* p, const std::uint8_t* limit) {
    if (p >= limit) return 0;
    // A length of 0 means the record can't be stepped over. Callers must stop on it, as adding 0
    // would keep a walk on the same record forever.
    const int n = validLength(p);
    return n && p + n <= limit ? n : 0;
}

// From p, the first record of `kind`, stepping over other records but stopping at `stopAt` kinds
// (the start of a following group); null when none comes first.
const std::uint8_t* skipTo(const std::uint8_t* p, const std::uint8_t* limit, TagWord kind, bool (*stopAt)(TagWord)) {
    while (p < limit) {
        const TagWord t = loadTag(p);
        if (t == kind) return p;
        if (stopAt(t)) return nullptr;
        const int n = fitLength(p, limit);
        if (!n) return nullptr;
        p += n;
    }
    return nullptr;
}

// Stops the search for a stem's first note at the next stem or column, so a stem whose count is
// not 0 but which has no notes does not take its neighbour's.
bool startsStemOrColumn(TagWord t) { return t == kStem || isColumnTag(t); }

// The row's staff with the group walks' helpers.
struct Staff : RowStaff {
    // The qualifier is needed: inside the struct the plain name would find this member and not the
    // free function.
    bool tagAt(int off, TagWord t) const { return streams::tagAt(block, off, t); }
    std::uint8_t* point() const { return setCurrent(slot->current); }
};

Staff staffOf(ScoreContext& ctx, int row) { return {rowStaff(ctx, row)}; }

int offsetOf(const Staff& s, const std::uint8_t* p) { return int(p - s.block.records()); }

// The first record of `kind` after the head record at `head` (stopping at the kinds that begin a
// following group); the slot's previous record becomes the record before it. kNone when none.
int firstAfter(const Staff& s, int head, TagWord kind, bool (*stopAt)(TagWord)) {
    const std::uint8_t* h = s.block.record(head);
    const int length = validLength(h);
    const std::uint8_t* first = length ? skipTo(h + length, s.limit(), kind, stopAt) : nullptr;
    if (!first) return kNone;
    const int target = offsetOf(s, first);
    // skipTo has already accepted the records up to the target, so no length here is 0. With a
    // stem of 40 bytes at 100, a beam record of 20 at 140 and the note at 160, previous ends at
    // 140; with nothing in between it stays on the head.
    for (int off = head; off < target; off += validLength(s.block.record(off))) s.slot->previous = std::int16_t(off);
    return target;
}

platform::Point staffRelative(StaffBlockRef b, platform::Point page) {
    const ShortRect r = b.rect().get();
    return {page.x - r.left, page.y - r.top};
}

}  // namespace

int NoteGroupLength(const std::uint8_t* record, const std::uint8_t* limit) {
    if (!record || record >= limit || loadTag(record) != kNote) return 0;
    int length = fitLength(record, limit);
    if (!length) return 0;
    // A tie that is broken or runs past the limit ends the group; the length up to it still
    // counts.
    for (const std::uint8_t* p = record + length; p < limit && isTieTag(loadTag(p));) {
        const int n = fitLength(p, limit);
        if (!n) break;
        length += n;
        p += n;
    }
    return length;
}

int StemGroupLength(const std::uint8_t* record, const std::uint8_t* limit) {
    if (!record || record >= limit || loadTag(record) != kStem) return 0;
    int length = fitLength(record, limit);
    if (!length) return 0;
    const std::uint8_t* p = record + length;
    while (p < limit && isAttachmentTag(loadTag(p))) {
        const int n = fitLength(p, limit);
        if (!n) break;
        length += n;
        p += n;
    }
    // A stem with no notes, such as a rest, ends after its attachments. The cast only serves the
    // accessor's constructor; nothing is written.
    if (StemRec(const_cast<std::uint8_t*>(record)).noteCount() == 0) return length;
    const std::uint8_t* first = skipTo(p, limit, kNote, startsStemOrColumn);
    if (!first) return length;
    // Other records between the attachments and the first note count with the stem, so a step by
    // the group length passes them too.
    length += int(first - p);
    // The run goes by tags and not by the stem's note count: it ends at the first record that is
    // not a note or a note's tie.
    for (p = first; p < limit && loadTag(p) == kNote;) {
        const int n = NoteGroupLength(p, limit);
        if (!n) break;
        length += n;
        p += n;
    }
    return length;
}

int ColumnLength(const std::uint8_t* record, const std::uint8_t* limit) {
    if (!record || record >= limit || !isColumnTag(loadTag(record))) return 0;
    int length = fitLength(record, limit);
    if (!length) return 0;
    // A column without stems is its record alone; what follows belongs to the staff.
    if (ColumnRec(const_cast<std::uint8_t*>(record)).stemCount() == 0) return length;
    const std::uint8_t* p = record + length;
    const std::uint8_t* first = skipTo(p, limit, kStem, isColumnTag);
    if (!first) return length;
    length += int(first - p);
    // Each group length has to lead exactly to the next stem tag, or the column ends there. A
    // column record of 40 bytes with stem groups of 100 and 80 gives 220.
    for (p = first; p < limit && loadTag(p) == kStem;) {
        const int n = StemGroupLength(p, limit);
        if (!n) break;
        length += n;
        p += n;
    }
    return length;
}

int streams::columnLength(const std::uint8_t* record, const std::uint8_t* limit) {
    return ColumnLength(record, limit);
}

// With next 0 it finds the first stem of the slot's column, otherwise the one after the slot's
// stem. The slot itself holds the position of the walk, so code that moves slot.stem between two
// calls changes where the walk goes on.
int SelectStem(ScoreContext& ctx, int row, int next) {
    Staff s = staffOf(ctx, row);
    if (!s) return kNone;
    StaffRecordSlot& slot = *s.slot;
    if (!isStreamOffset(s.block, slot.column) || !isColumnTag(loadTag(s.block.record(slot.column)))) return kNone;
    if (next == 0) {
        slot.stem = slot.previous = slot.current = slot.column;
        const int first = firstAfter(s, slot.column, kStem, isColumnTag);
        if (first == kNone) return kNone;
        slot.stem = slot.current = std::int16_t(first);
    } else {
        if (!s.tagAt(slot.stem, kStem)) return kNone;
        const int length = StemGroupLength(s.block.record(slot.stem), s.limit());
        if (length == 0) return kNone;
        // Moved before the tag is tested, so after the last stem the slot stands just past that
        // stem's group. StemAppendOffset relies on this to find the end of the column's stems.
        slot.stem = std::int16_t(slot.stem + length);
        if (!s.tagAt(slot.stem, kStem)) return kNone;
        // On a step, previous is the stem itself; for the first stem, firstAfter has set it to the
        // record in front.
        slot.previous = slot.current = slot.stem;
    }
    s.point();
    // The old note offset belonged to another stem, and SelectNote would go on through that stem's
    // notes if it were kept.
    slot.note = 0;
    return slot.stem;
}

// Works like SelectStem one level down: next 0 finds the first note of the slot's stem, otherwise
// the note after the slot's note and its ties. A stem without notes answers kNone and clears the
// slot's note.
int SelectNote(ScoreContext& ctx, int row, int next) {
    Staff s = staffOf(ctx, row);
    if (!s) return kNone;
    StaffRecordSlot& slot = *s.slot;
    if (!isStreamOffset(s.block, slot.column) || !isColumnTag(loadTag(s.block.record(slot.column))) ||
        !s.tagAt(slot.stem, kStem))
        return kNone;
    const std::uint8_t* stem = s.block.record(slot.stem);
    if (StemRec(const_cast<std::uint8_t*>(stem)).noteCount() == 0) {
        slot.note = 0;
        return kNone;
    }
    if (next == 0) {
        const int first = firstAfter(s, slot.stem, kNote, startsStemOrColumn);
        if (first == kNone) return kNone;
        slot.note = slot.current = std::int16_t(first);
    } else {
        if (!s.tagAt(slot.note, kNote)) return kNone;
        const int length = NoteGroupLength(s.block.record(slot.note), s.limit());
        if (length == 0) return kNone;
        // After the last note the slot's note stands just past the group, although the answer is
        // kNone.
        slot.note = std::int16_t(slot.note + length);
        if (!s.tagAt(slot.note, kNote)) return kNone;
        slot.previous = slot.current = slot.note;
    }
    s.point();
    return slot.note;
}

// For a record not yet counted in the block. The low two bits of the byte are the voice, so 0x46
// counts for voice 2, while byte 19 takes the whole value. Without a block only the byte is
// written.
void AssignRecordVoice(StaffBlockRef block, std::uint8_t* record, std::uint8_t voiceByte) {
    if (!record) return;
    record[19] = voiceByte;
    if (block) block.setStemsOfVoice(voiceByte & 3, std::int16_t(block.stemsOfVoice(voiceByte & 3) + 1));
}

void ChangeRecordVoice(StaffBlockRef block, std::uint8_t* record, std::uint8_t voiceByte) {
    if (!record) return;
    if (block) {
        // The old voice has to be read before byte 19 is overwritten below. The test for 0 keeps
        // the count from going negative.
        const int old = record[19] & 3;
        if (block.stemsOfVoice(old) != 0) block.setStemsOfVoice(old, std::int16_t(block.stemsOfVoice(old) - 1));
        block.setStemsOfVoice(voiceByte & 3, std::int16_t(block.stemsOfVoice(voiceByte & 3) + 1));
    }
    record[19] = voiceByte;
}

// The point is relative to the staff. Step 128 is the staff's bottom edge and each step up is half
// a line space. For a height of 32 the space is 8: y = 32 gives 128, y = 0 gives 128 + 68 / 8 =
// 136, and y = 12 gives 128 + 44 / 8 = 133.
int StaffStepAtPoint(ScoreContext& ctx, int row, platform::Point point) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    if (!b) return kNone;
    const int h = std::int16_t(b.staffHeight());
    // A staff less than 2 dots high has no line space; one dot keeps the division defined.
    const int s = std::max((h + 2) >> 2, 1);
    const int d = 2 * (h - point.y);
    int steps = 0;
    // Division cuts towards zero, so half a space is added above the bottom edge and subtracted
    // below it to round to the nearest step. With a space of 8, y = 36 gives d = -8, then -12 / 8
    // = -1, hence step 127.
    if (d > 0) steps = (d + (s >> 1)) / s;
    else if (d < 0) steps = (d - (s >> 1)) / s;
    return (128 + steps) & 0xFF;
}

// staffFlag goes in as the caller's earlier choice and comes out as the staff that the step
// belongs to: 0 for the own staff, 0x20 or 0x10 for a neighbour. The walk row is overwritten; the
// edit row stays on its staff.
int StaffStepAtPointCrossStaff(ScoreContext& ctx, platform::Point pagePoint, int& staffFlag) {
    StaffBlockRef own = CurrentStaffBlock(ctx, kEditRow);
    if (!own) return kNone;
    const int step = StaffStepAtPoint(ctx, kEditRow, staffRelative(own, pagePoint));
    if (staffFlag != 0x10 && staffFlag != 0x20) staffFlag = 0;
    // Steps 128 to 136 lie on the own staff, which then wins over any earlier choice.
    if (step >= 128 && step <= 136) {
        staffFlag = 0;
        return step;
    }
    // 0x10 can't hold for a point above the staff, nor 0x20 for one below it, so a choice on the
    // wrong side is dropped before the neighbours are tried.
    if ((staffFlag == 0x10 && step > 136) || (staffFlag == 0x20 && step < 128)) staffFlag = 0;

    struct Neighbour {
        int index;
        int flag;
    };
    for (Neighbour n : {Neighbour{-1, 0x20}, Neighbour{kSelectNext, 0x10}}) {
        // Copied afresh for each neighbour, so that the second selection starts from the edit
        // row's staff and not from the first neighbour.
        CopyCursorRow(ctx, kEditRow, kWalkRow);
        if (CurrentStaffIndex(ctx, kWalkRow) != CurrentStaffIndex(ctx, kEditRow) ||
            !SelectStaff(ctx, kWalkRow, n.index))
            continue;
        StaffBlockRef other = CurrentStaffBlock(ctx, kWalkRow);
        // An earlier choice holds even when the point lies outside that neighbour's rectangle, for
        // instance in the gap between the staves.
        if (other.rect().get().contains(pagePoint.x, pagePoint.y) || staffFlag == n.flag) {
            staffFlag = n.flag;
            return StaffStepAtPoint(ctx, kWalkRow, staffRelative(other, pagePoint));
        }
    }
    return step;
}

// Notes stand highest first, so the new one goes before the first note with a lower step. With
// notes at 140, 136 and 132, step 134 answers the offset of the note at 132. A step already
// present answers 0 and leaves the slot on that note; kNone means that no position was found.
int SeekNoteInsertPosition(ScoreContext& ctx, int row, int step) {
    Staff s = staffOf(ctx, row);
    if (!s || !s.tagAt(s.slot->stem, kStem)) return kNone;
    StaffRecordSlot& slot = *s.slot;
    const std::uint8_t* stem = s.block.record(slot.stem);
    int position;
    if (StemRec(const_cast<std::uint8_t*>(stem)).noteCount() == 0) {
        const int length = StemGroupLength(stem, s.limit());
        if (length == 0) return kNone;
        position = slot.note = std::int16_t(slot.stem + length);
    } else {
        int last = kNone;
        position = kNone;
        for (int n = SelectNote(ctx, row, 0); n != kNone; n = SelectNote(ctx, row, 1)) {
            const int effective = NoteRec(s.block.record(n)).effectiveStep();
            if (effective == step) return 0;
            if (effective < step) {
                position = n;
                break;
            }
            last = n;
        }
        if (position == kNone) {
            if (last == kNone) return kNone;
            // Lower than all the notes: the place is after the last one and its ties, so that
            // these stay with their note.
            position = last + NoteGroupLength(s.block.record(last), s.limit());
        }
    }
    slot.current = std::int16_t(position);
    s.point();
    return position;
}

int FindStemBeamRecord(ScoreContext& ctx, int row) {
    Staff s = staffOf(ctx, row);
    if (!s || !s.tagAt(s.slot->stem, kStem)) return kNone;
    for (int off = s.slot->stem;;) {
        const int length = validLength(s.block.record(off));
        if (length == 0) return kNone;
        off += length;
        if (off > s.block.sendOffset()) return kNone;
        const TagWord t = loadTag(s.block.record(off));
        if (t == tagWord("beam") || t == tagWord("bea~")) return off;
        // Only tuplet records may stand between the stem and its beam record here; a tie or a note
        // ends the search.
        if (t != tagWord("tupl") && t != tagWord("tup~")) return kNone;
    }
}

// The last parameter is not used. The position found is where a new stem record would go, so
// slot.stem may point at a record of another kind until one is inserted.
int StemAppendOffset(ScoreContext& ctx, int row, std::uint8_t) {
    Staff s = staffOf(ctx, row);
    if (!s) return kNone;
    StaffRecordSlot& slot = *s.slot;
    if (!isStreamOffset(s.block, slot.column)) return kNone;
    ColumnRec column = recordAs<ColumnRec>(s.block.record(slot.column));
    if (!column) return kNone;
    int position;
    if (column.stemCount() == 0) {
        position = slot.column + column.length();
    } else {
        slot.note = slot.stem = 0;
        if (SelectStem(ctx, row, 0) == kNone) return kNone;
        // The empty loop runs for its effect on the slot: the failing last call leaves slot.stem
        // past the last group.
        while (SelectStem(ctx, row, 1) != kNone) {
        }
        position = slot.stem;
    }
    slot.stem = slot.current = std::int16_t(position);
    s.point();
    return position;
}

// Gives each stem a band of the column's height and answers the stem whose band holds the point.
// The directions of two neighbours decide who gets the gap between them. A band is tested only
// when the next stem has fixed its lower edge, so the loop always tests the stem before the
// current one. A miss answers 0, not kNone.
int HitTestColumnStems(ScoreContext& ctx, int row, platform::Point point, int durationFilter) {
    Staff s = staffOf(ctx, row);
    if (!s) return 0;
    const int h = s.block.staffHeight();
    const int e = (h >> 1) + h;
    int stem = SelectStem(ctx, row, 0);
    if (stem == kNone) return 0;

    StemRec previous(s.block.record(stem));
    int previousOffset = stem;
    StemDirection p = previous.direction();
    ShortRect band = previous.box();
    // The first stem also catches points above it. For a staff height of 32 that is 48, or 112 for
    // a stem without direction.
    band.top = std::int16_t(band.top - e - (p == StemDirection::None ? 2 * h : 0));

    auto hits = [&](const ShortRect& r, const StemRec& candidate) {
        return r.contains(point.x, point.y) && (durationFilter == 0 || durationFilter == candidate.durationByte());
    };
    // Both edges meet halfway: a bottom at 40 and a top at 60 both become 50.
    auto middle = [](std::int16_t& a, std::int16_t& b) { a = b = std::int16_t(a + (b - a) / 2); };
    using D = StemDirection;

    int hit = 0;
    for (int next = SelectStem(ctx, row, 1); next != kNone; next = SelectStem(ctx, row, 1)) {
        StemRec current(s.block.record(next));
        const D q = current.direction();
        ShortRect own = current.box();
        // The rules from here to the hit test cover different pairs of directions, so at most one
        // applies to a pair. Opposite directions share the gap; two stems without direction have
        // no rule, and the gap between them belongs to neither.
        if (((q == D::Down && p == D::Up) || (q == D::Up && p == D::Down)) && band.bottom < own.top)
            middle(band.bottom, own.top);
        if (q == D::Up && p == D::Up && band.bottom < own.top) band.bottom = own.top;
        // The lower band reaches up to the top of the upper one, so the two overlap. The upper
        // stem is tested first and keeps the shared part, unless the duration filter or its x
        // range rules it out.
        if (q == D::Down && p == D::Down && band.bottom < own.top) own.top = std::min(band.top, own.bottom);
        if (q == D::Down && p == D::None && band.bottom < own.top) middle(band.bottom, own.top);
        if (q == D::Up && p == D::None && band.bottom < own.top) band.bottom = own.top;
        if (p == D::Down && q == D::None && own.top > band.bottom) own.top = band.bottom;
        if (p == D::Up && q == D::None && band.bottom < own.top)
            band.bottom = own.top = std::int16_t((band.bottom + own.top) / 2);
        if (hits(band, previous)) {
            hit = previousOffset;
            break;
        }
        // The current stem's top may have been moved above, so the adjusted box is carried on and
        // not read again from the record.
        band = own;
        previous = current;
        previousOffset = next;
        p = q;
    }
    if (!hit) {
        // No stem follows the last one, so its band is stretched downwards instead: by 48 for a
        // staff height of 32, or by 96 without direction.
        band.bottom = std::int16_t(band.bottom + e + (p == D::None ? e : 0));
        if (hits(band, previous)) hit = previousOffset;
    }
    if (!hit) return 0;
    // The walk has moved the slot past the stem that was hit, so it is set back here.
    s.slot->stem = s.slot->previous = s.slot->current = std::int16_t(hit);
    s.point();
    return hit;
}

// Tests the stems' exact boxes in the columns whose x range holds the point, without the stretched
// bands of HitTestColumnStems. The search does not stop at a hit, so the last match in stream
// order wins where boxes overlap.
int SelectStemAtPoint(ScoreContext& ctx, int row, platform::Point pagePoint) {
    Staff s = staffOf(ctx, row);
    if (!s) return kNone;
    const platform::Point pt = staffRelative(s.block, pagePoint);
    int foundColumn = kNone, foundStem = kNone;
    for (int off = 0; off >= 0; off = nextTopLevel(s.block, off)) {
        const std::uint8_t* r = s.block.record(off);
        if (!isColumnTag(loadTag(r))) continue;
        const ShortRect box = loadShortRect(r + 8);
        if (pt.x < box.left || pt.x >= box.right) continue;
        // SelectStem works on the slot's column, so the search has to move it. After a hit it is
        // set again below; after a miss it stays on the last column tried.
        s.slot->column = std::int16_t(off);
        for (int stem = SelectStem(ctx, row, 0); stem != kNone; stem = SelectStem(ctx, row, 1)) {
            if (loadShortRect(s.block.record(stem) + 8).contains(pt.x, pt.y)) {
                foundColumn = off;
                foundStem = stem;
            }
        }
    }
    if (foundStem == kNone) return kNone;
    s.slot->column = std::int16_t(foundColumn);
    s.slot->stem = s.slot->current = std::int16_t(foundStem);
    s.point();
    return foundStem;
}

int SelectStemNearPoint(ScoreContext& ctx, platform::Point pagePoint, int durationFilter) {
    Staff s = staffOf(ctx, kEditRow);
    SystemBlockRef system = CurrentSystemBlock(ctx, kEditRow);
    if (!s || !system) return kNone;
    const ShortRect systemRect = system.rect().get();
    if (pagePoint.x < systemRect.left || pagePoint.x >= systemRect.right) return kNone;
    const int column = FindColumnAtX(ctx, kEditRow, pagePoint);
    // Offset 0 is refused along with a failed search.
    if (column <= 0) return kNone;

    // The column's box on the page, grown to catch clicks well above and below the heads.
    const ShortRect staffRect = s.block.rect().get();
    const int h = staffRect.height();
    ShortRect box = loadShortRect(s.block.record(column) + 8);
    box.left = std::int16_t(box.left + staffRect.left);
    box.right = std::int16_t(box.right + staffRect.left);
    box.top = std::int16_t(box.top + staffRect.top);
    box.bottom = std::int16_t(box.bottom + staffRect.top);
    InflateShortRectClipped(box, 0, h);
    // With a duration filter the box grows by half a staff height here and once more below;
    // without one it grows here only if it is still lower than one and a half staff heights.
    if (box.height() < h + (h + 1) / 2 || durationFilter) InflateShortRectClipped(box, 0, (h + 1) / 2);
    if (durationFilter) InflateShortRectClipped(box, 0, (h + 1) / 2);
    if (!box.contains(pagePoint.x, pagePoint.y)) return kNone;

    StaffRecordSlot& slot = *s.slot;
    slot.column = slot.previous = slot.current = std::int16_t(column);
    slot.stem = slot.note = 0;
    s.point();
    // A miss among the stems answers 0, while the exits above answer kNone, so a caller has to
    // treat both as no stem.
    return HitTestColumnStems(ctx, kEditRow, staffRelative(s.block, pagePoint), durationFilter);
}

// Needs the slot's current offset on a stem, as HitTestColumnStems leaves it, and a point relative
// to the staff. The cursor is not moved.
int FindNoteHeadAtPoint(ScoreContext& ctx, int row, platform::Point point) {
    Staff s = staffOf(ctx, row);
    if (!s || !s.tagAt(s.slot->current, kStem)) return kNone;
    StemRec stem(s.block.record(s.slot->current));
    const int space = (s.block.staffHeight() + 2) >> 2;
    // The line that parts left heads from right ones is the anchor, moved one line space right for
    // an up stem. With a staff height of 32 and the anchor at 100 it is 108 for an up stem, so x =
    // 105 asks for a left head; for a down stem it asks for a right one.
    const int lineX = stem.anchorX() + (stem.direction() == StemDirection::Up ? space : 0);
    const int side = point.x < lineX ? NoteRec::kHeadLeft : NoteRec::kHeadRight;
    const int step = StaffStepAtPoint(ctx, row, point);
    if (stem.noteCount() == 0) return kNone;
    const int stemLength = validLength(stem.data());
    const std::uint8_t* p = stemLength ? skipTo(stem.data() + stemLength, s.limit(), kNote, startsStemOrColumn) : nullptr;
    while (p && p < s.limit() && loadTag(p) == kNote) {
        NoteRec note(const_cast<std::uint8_t*>(p));
        // The first note at the step decides: if its head is on the other side, the answer is
        // kNone and no later note is tried.
        if (note.step() == step) return (note.placement() & 0xC0) == side ? offsetOf(s, p) : kNone;
        const int n = NoteGroupLength(p, s.limit());
        if (!n) break;
        p += n;
    }
    return kNone;
}

// Takes the block and the stem's offset and leaves the cursor alone. Unlike FindStemBeamRecord it
// also steps over ties and reports which of the two beam kinds it met.
int StemBeamRecord(StaffBlockRef block, int stem, int& type) {
    for (int off = streams::nextRecord(block, stem); off >= 0; off = streams::nextRecord(block, off)) {
        const int t = RecordTypeIndex(block.record(off));
        if (t == kTypeBeam || t == kTypeBeamCont) {
            type = t;
            return off;
        }
        // Any other record, such as the stem's first note or the next stem, ends the search, so a
        // later stem's beam is not taken for this one's.
        if (t != kTypeTuplet && t != kTypeTupletCont && t != kTypeTie && t != kTypeTieCont) break;
    }
    type = -1;
    return -1;
}

}  // namespace store
