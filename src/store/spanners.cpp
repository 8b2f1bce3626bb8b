/*
 * Adds, finds and removes notation that reaches over several places of the edit row's staff. A
 * paired line is a begin record and an end record of the next type, matched by a shared link id.
 * Beams and tuplets are instead records placed directly behind the stems they belong to, tied
 * together by an id in the same way. Calls locate records by walking the stream, and answers are
 * byte offsets into it, so each insertion or removal shifts the offsets behind it. Insertions can
 * also move the block itself, which is why references are fetched again and edits run in a fixed
 * order.
 */
#include "store/spanners.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "store/layout_hooks.h"
#include "store/midi_sync.h"
#include "store/record_defaults.h"
#include "store/score_cursor.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace store {

using namespace streams;

namespace {

constexpr TagWord kStemTag = tagWord("stem");

// Fetched anew after calls that may grow the block, because a reference taken earlier may then
// point at the old storage.
StaffBlockRef editStaff(ScoreContext& ctx) { return CurrentStaffBlock(ctx, kEditRow); }

// Record boxes are relative to the staff's top left corner, callers pass page coordinates. With
// the staff at left 100, page x 120 becomes 20.
ShortRect toStaff(StaffBlockRef b, const ShortRect& page) {
    const ShortRect r = b.rect().get();
    return {std::int16_t(page.left - r.left), std::int16_t(page.top - r.top), std::int16_t(page.right - r.left),
            std::int16_t(page.bottom - r.top)};
}

bool isAttachmentType(int type) {
    return type == kTypeBeam || type == kTypeBeamCont || type == kTypeTuplet || type == kTypeTupletCont;
}

// Raises every offset at or after `at` of the slots (an insertion of delta bytes there), or
// lowers those after the removed bytes at `at` (delta < 0), of the slots of the rows that stand on the
// block, and re-points their records.
void shiftRowSlots(ScoreContext& ctx, StaffBlockRef block, int at, int delta) {
    for (int row = 0; row < kRowCount; ++row) {
        RowStaff s = rowStaff(ctx, row);
        // Several rows can stand on the same block, so the data pointers are compared and every
        // such row is corrected, not just the row being edited.
        if (!s || s.block.data() != block.data()) continue;
        StaffRecordSlot& slot = *s.slot;
        // With 30 bytes inserted at 100, an offset of 100 becomes 130 and 99 stays. With 30 bytes
        // removed at 100, an offset of 130 becomes 100, while 115, inside the removed record,
        // falls back to 100.
        for (std::int16_t* off : {&slot.previousTopLevel, &slot.column, &slot.stem, &slot.note, &slot.previous, &slot.current}) {
            if (delta > 0 && *off >= at) *off = std::int16_t(*off + delta);
            else if (delta < 0 && *off >= at - delta) *off = std::int16_t(*off + delta);
            else if (delta < 0 && *off > at) *off = std::int16_t(at);
        }
        // Goes through setCurrent even when the offset did not change, and is capped at the send
        // record so that the cursor cannot stand beyond the stream's end.
        s.setCurrent(std::min<int>(slot.current, block.sendOffset()));
    }
}

bool touches(const ShortRect& a, const ShortRect& b) { return ShortRectsTouch(a, b); }

}  // namespace

// Hands out the counter's present value, with 0 replaced by 1 so that 0 is never an id.
// InsertTuplet reads the counter by the same expression beforehand and relies on getting the same
// number here.
std::uint16_t NextLinkIdAfterUse() {
    const std::uint16_t id = LinkIdCounter() ? LinkIdCounter() : 1;
    SetLinkIdCounter(id);
    NextLinkId();
    return id;
}

bool IsPairedLineType(int beginType) {
    return beginType == kTypeTie || beginType == kTypeTrill || beginType == kTypeSlur || beginType == kTypeHairpin ||
           beginType == kTypeRepeatSpan;
}

// Packs two staff positions into one int: the low half is the last bar line at or left of x (0 if
// there is none), the high half the first one beyond x, or the send record when no bar line
// follows. With bar lines at 100 and 250, x = 180 gives 100 low and 250 high. Bar lines must stand
// in ascending x, since the walk stops at the first one beyond.
int MeasureBoundsAtX(ScoreContext& ctx, int row, int x) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    if (!b) return kNone;
    int last = 0, next = FullRecordAnchorX(b.sendRecord());
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        if (RecordTypeIndex(b.record(off)) != kTypeBarLine) continue;
        const int anchor = FullRecordAnchorX(b.record(off));
        if (anchor <= x) last = anchor;
        else {
            next = anchor;
            break;
        }
    }
    return int((std::uint32_t(std::uint16_t(next)) << 16) | std::uint16_t(last));
}

// Answers the pair for the record under the edit cursor, whichever end that is: the end's offset
// in the high half, the begin's in the low half. kNone means the record is no spanner or has no
// partner.
int FindSpannerPartner(ScoreContext& ctx) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return 0;
    const int at = CurrentRecordOffset(ctx, kEditRow);
    const std::uint8_t* r = b.record(at);
    const int type = RecordTypeIndex(r);
    if (type < kTypeTie) return kNone;
    const std::uint16_t id = loadU16(r + 16);
    // A '-' as fourth tag byte marks an end record, whose begin has the type one lower and lies
    // earlier in the stream.
    if (r[3] == '-') {
        int partner = -1;
        // Later matches overwrite earlier ones, so the begin nearest before the end wins if an id
        // occurs twice.
        for (int off = 0; off >= 0 && off < at; off = nextRecord(b, off))
            if (RecordTypeIndex(b.record(off)) == type - 1 && loadU16(b.record(off) + 16) == id) partner = off;
        return partner < 0 ? kNone : int((std::uint32_t(at) << 16) | std::uint32_t(partner));
    }
    // For a begin the search runs forward and takes the first end with the same id.
    for (int off = nextRecord(b, at); off >= 0; off = nextRecord(b, off))
        if (RecordTypeIndex(b.record(off)) == type + 1 && loadU16(b.record(off) + 16) == id)
            return int((std::uint32_t(off) << 16) | std::uint32_t(at));
    return kNone;
}

// Finds a record by touch or by offset, then answers its pair. On a hit the edit cursor is left on
// the found record, even if no partner turns up.
int FindLineSymbolAt(ScoreContext& ctx, const ShortRect& pageRect, int recordType, int) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    int found = -1;
    // Left, top and right all -1 mean that bottom is not a coordinate but the record's stream
    // offset. It is accepted only if a record of the wanted type starts there.
    if (pageRect.left == -1 && pageRect.top == -1 && pageRect.right == -1) {
        if (isStreamOffset(b, pageRect.bottom) && RecordTypeIndex(b.record(pageRect.bottom)) == recordType)
            found = pageRect.bottom;
    } else {
        const ShortRect rect = toStaff(b, pageRect);
        for (int off = nextRecord(b, 0); off >= 0; off = nextRecord(b, off)) {
            if (RecordTypeIndex(b.record(off)) == recordType && touches(loadShortRect(b.record(off) + 8), rect)) {
                found = off;
                break;
            }
        }
    }
    // The cursor has to move first, because FindSpannerPartner works from the current record.
    if (found < 0 || SetRecordOffset(ctx, kEditRow, found) == kNone) return kNone;
    return FindSpannerPartner(ctx);
}

// Settles the start and end x by kind, inserts both records, then fills them with the same box, id
// and style. The answer packs the offsets as FindSpannerPartner does, end high and begin low.
int InsertLineSymbol(ScoreContext& ctx, const ShortRect& pageRect, int beginType, int styleByte, bool updateMidi,
                     bool wholeStaff, bool hairpinAbove) {
    // Only the kinds whose partner is a full record of the next type are inserted as a pair
    // here; the lines with '^' end records are made through their line objects.
    if (!IsPairedLineType(beginType)) return kNone;
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    // Slurs may overlap one another. The other kinds are refused where a pair of the same type
    // already touches the rectangle.
    if (beginType != kTypeSlur && FindLineSymbolAt(ctx, pageRect, beginType, styleByte) != kNone) return kNone;

    ShortRect box = toStaff(b, pageRect);
    if (box.right == box.left) ++box.right;
    const ShortRect staffRect = b.rect().get();
    int startX = box.left, endX = box.right;
    if (wholeStaff) {
        startX = staffRect.left;
        endX = staffRect.right;
    }
    // Tells a dragged rectangle from a mere click, which the bar line snapping below treats
    // differently.
    const bool wide = box.right - box.left > 2;
    int voice = -1;
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, kEditRow);
    const bool asGiven = part && (part.flags() & kPlaceSpannersAsGiven);
    // A repeat span snaps to bar lines. With lines at 100, 250 and 400, a click at 180 gives 100
    // to 250, the measure around it. A drag from 249 to 401 gives 250 to 400: an end within one
    // unit of a line takes that line, so a slightly loose drag does not pull in the neighbouring
    // measures.
    if (beginType == kTypeRepeatSpan) {
        const int bounds = MeasureBoundsAtX(ctx, kEditRow, startX);
        const int last = bounds & 0xFFFF, next = std::int16_t(bounds >> 16);
        const int given = startX;
        startX = last;
        if (next - given < 2 && wide) startX = next;
        box.left = std::int16_t(startX);
        const int endBounds = MeasureBoundsAtX(ctx, kEditRow, endX);
        const int endLast = endBounds & 0xFFFF, endNext = std::int16_t(endBounds >> 16);
        endX = endX - endLast < 2 && wide ? endLast : endNext;
        box.right = std::int16_t(endX);
    } else if (!asGiven && (beginType == kTypeSlur || beginType == kTypeHairpin || (beginType == kTypeTrill && wholeStaff))) {
        // Here the selection decides the extent, not the rectangle: the first selected column sets
        // the left edge and each further one moves the right edge on.
        int columns = 0;
        bool voiceTaken = false;
        for (int off = 0; off >= 0; off = nextTopLevel(b, off)) {
            const std::uint8_t* c = b.record(off);
            if (loadTag(c) != tagWord("vrte") || !(c[5] & 1)) continue;
            ++columns;
            const ShortRect cb = loadShortRect(c + 8);
            for (int st = nextRecord(b, off); st >= 0 && st < nextTopLevel(b, off); st = nextRecord(b, st)) {
                const std::uint8_t* s = b.record(st);
                if (loadTag(s) != kStemTag || (s[18] >> 4) == 0 || !(s[5] & 1)) continue;
                const int v = s[19] & 0x3F;
                // The first counted stem of the first column sets the voice, and any stem that
                // differs turns it to -1. Since v is 0 to 63, -1 can never match again and so
                // stays to the end.
                if (columns == 1 && !voiceTaken) voice = v, voiceTaken = true;
                else if (v != voice) voice = -1;
            }
            // The symbol spans the selected columns: it ends at the last one's right edge.
            endX = cb.right;
            box.right = cb.right;
            if (columns == 1) {
                startX = cb.left;
                box.left = cb.left;
            }
        }
        // A line needs two selected columns to run between. Nothing has been inserted yet, so the
        // refusal changes no record.
        if (columns < 2) return kNone;
    }
    if (endX < startX) return kNone;

    // The end is sought before anything is inserted, so a refusal leaves nothing behind.
    if (asGiven) endX += 2 * RecordHalfWidth();
    if (!InsertRecordAtX(ctx, kEditRow, startX, typeLength(beginType), beginType)) return kNone;
    const int begin = CurrentRecordOffset(ctx, kEditRow);
    b = editStaff(ctx);
    storeShortRect(b.record(begin) + 8, box);
    storeI16(b.record(begin) + 6, 0);
    // If the end would land directly before the send record and the last top-level record is a bar
    // line, it is pulled to one unit left of that line, keeping it inside the last measure. A bar
    // line box starting at 500 gives 499.
    if (SeekInsertPosition(ctx, kEditRow, endX)) {
        const int at = CurrentRecordOffset(ctx, kEditRow);
        if (at == b.sendOffset()) {
            int before = -1;
            for (int off = 0; off >= 0 && off < at; off = nextTopLevel(b, off)) before = off;
            if (before >= 0 && RecordTypeIndex(b.record(before)) == kTypeBarLine)
                endX = loadShortRect(b.record(before) + 8).left - 1;
        }
    }
    // The begin is already in the stream at this point, so it is taken out again; otherwise it
    // would stay without a partner.
    if (!InsertRecordAtX(ctx, kEditRow, endX, typeLength(beginType + 1), beginType + 1)) {
        RemoveRecordAt(editStaff(ctx), begin);
        SetRecordOffset(ctx, kEditRow, 0);
        return kNone;
    }
    int second = CurrentRecordOffset(ctx, kEditRow);
    // An end inserted before the begin (an end x left of the start) moves the begin on.
    int first = begin;
    b = editStaff(ctx);
    // With the begin at 200 and a 40 byte end record inserted at 150, the begin now starts at 240.
    if (second <= begin) first = begin + typeLength(beginType + 1);
    // Drawn only once both records are in, so a refused insertion uses up no id.
    const std::uint16_t id = NextLinkIdAfterUse();
    for (int off : {first, second}) {
        std::uint8_t* r = b.record(off);
        storeShortRect(r + 8, box);
        storeI16(r + 6, 0);
    }
    if (beginType == kTypeHairpin) {
        layoutHooks().PlaceHairpinVertically(ctx, hairpinAbove, first, second);
        // The hook receives the whole context, so the block is looked up again before it is
        // written to.
        b = editStaff(ctx);
    }
    for (int off : {first, second}) {
        std::uint8_t* r = b.record(off);
        storeU16(r + 16, id);
        r[18] = std::uint8_t(styleByte);
        // Holds the voice shared by the selected stems, or -1 when they differ or none was
        // determined.
        if (beginType == kTypeTrill) storeI16(r + 20, std::int16_t(voice));
        if (beginType == kTypeSlur || beginType == kTypeHairpin) {
            r[19] = DefaultLineShapeByte();
            storeI16(r + 20, std::int16_t(voice));
        }
    }
    if (updateMidi) UpdateMidiFrom(ctx, kEditRow, first, second);
    return int((std::uint32_t(second) << 16) | std::uint32_t(first));
}

// Removes both records of the pair found at the rectangle. The answer gives their offsets as they
// were before the removal.
int DeleteLineSymbol(ScoreContext& ctx, const ShortRect& pageRect, int beginType, int styleByte) {
    if (beginType < kTypeTie || beginType > kTypeCrescendoEnd) return kNone;
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    const int pair = FindLineSymbolAt(ctx, pageRect, beginType, styleByte);
    if (pair == kNone) return kNone;
    const int later = int(std::uint32_t(pair) >> 16), earlier = pair & 0xFFFF;
    // Read now because the length byte disappears with the record, and the MIDI update below needs
    // it.
    const int earlierLength = b.record(earlier)[4];
    // The later record goes first, so that the earlier one's offset is still right when its turn
    // comes.
    RemoveRecordAt(b, later);
    RemoveRecordAt(b, earlier);
    SetRecordOffset(ctx, kEditRow, 0);
    // The later position is given as it stands after the removal: an end at 500 behind a 40 byte
    // begin is now at 460.
    UpdateMidiFrom(ctx, kEditRow, -earlier, later - earlierLength);
    return pair;
}

int ReplaceLineSymbol(ScoreContext& ctx, const ShortRect& pageRect, int beginType, int styleByte, bool updateMidi) {
    // The old line must go first, since InsertLineSymbol refuses most kinds where one of the same
    // type already touches the rectangle.
    if (DeleteLineSymbol(ctx, pageRect, beginType, styleByte) == kNone) return kNone;
    return InsertLineSymbol(ctx, pageRect, beginType, styleByte, updateMidi, false, false);
}

// The meaning of b, c and d depends on the type. First records keep the id at 16, behind their
// box; continuation records keep it at 8, where a full record has its box.
void FillStemAttachment(StaffBlockRef block, int recordOffset, int type, int id, int b, int c, int d) {
    std::uint8_t* r = block.record(recordOffset);
    switch (type) {
        case kTypeBeam:
            storeU16(r + 16, std::uint16_t(id));
            r[18] = std::uint8_t(b);
            // Only the low four bits change, and they hold d less 3, so 5 is stored as 2. Values
            // of d outside 3 to 18 would wrap.
            r[19] = std::uint8_t((r[19] & 0xF0) | ((d - 3) & 0x0F));
            break;
        case kTypeTuplet:
            storeU16(r + 16, std::uint16_t(id));
            r[18] = std::uint8_t(b);
            break;
        case kTypeBeamCont:
        case kTypeTupletCont:
            storeU16(r + 8, std::uint16_t(id));
            r[10] = std::uint8_t(b);
            r[11] = std::uint8_t(c);
            break;
        default: break;
    }
}

// Reads the id from where FillStemAttachment puts it; types that are not attachments give 0.
int StemAttachmentId(StaffBlockRef block, int recordOffset, int type) {
    const std::uint8_t* r = block.record(recordOffset);
    if (type == kTypeBeam || type == kTypeTuplet) return loadU16(r + 16);
    if (type == kTypeBeamCont || type == kTypeTupletCont) return loadU16(r + 8);
    return 0;
}

// Places the record immediately behind the stem, ahead of attachments already there, and answers
// its offset. On kNone the row's cursor is back where it was.
int InsertStemAttachment(ScoreContext& ctx, int row, int stemOffset, int type, int id, int b, int c, int d) {
    RowStaff s = rowStaff(ctx, row);
    if (!s || !tagAt(s.block, stemOffset, kStemTag) || !isAttachmentType(type)) return kNone;
    const int size = typeLength(type);
    // Byte 4 of a record is its length: a 28 byte stem at 300 puts the attachment at 328.
    const int at = stemOffset + s.block.record(stemOffset)[4];
    const int saved = s.slot->current;
    // MakeRoomAtCursor opens the gap at the row's current offset, so the cursor is lent to it and
    // put back afterwards.
    s.slot->current = std::int16_t(at);
    if (!MakeRoomAtCursor(ctx, row, size)) {
        s.setCurrent(saved);
        return kNone;
    }
    StaffBlockRef block = CurrentStaffBlock(ctx, row);
    // The old offset is restored before the shift, so that shiftRowSlots moves it like the other
    // slots and re-points the record. The other way round, a cursor behind the gap would be left
    // short by the inserted size.
    s.slot->current = std::int16_t(saved);
    shiftRowSlots(ctx, block, at, size);
    InitRecordTag(block.record(at), type);
    FillStemAttachment(block, at, type, id, b, c, d);
    std::uint8_t* stem = block.record(stemOffset);
    // This bit marks the stem as beamed; RemoveStemAttachment clears it again.
    if (type == kTypeBeam || type == kTypeBeamCont) stem[18] |= 0x02;
    if (type == kTypeBeam) {
        // The beam's box starts as the stem's, widened by 50 and cut to a quarter of its height at
        // one end. For a stem from 100 to 180 that is 100 to 120 when bit 0x08 is set, otherwise
        // 160 to 180.
        ShortRect box = loadShortRect(stem + 8);
        box.right = std::int16_t(box.right + 50);
        if (stem[18] & 0x08) box.bottom = std::int16_t(box.top + (box.bottom - box.top) / 4);
        else box.top = std::int16_t(box.bottom - (box.bottom - box.top) / 4);
        storeShortRect(block.record(at) + 8, box);
    }
    return at;
}

// Answers 1 when the record was removed, 0 when the offset is no record start or not an
// attachment. The stem lies before the record, so its own offset stays valid.
int RemoveStemAttachment(ScoreContext& ctx, int row, int stemOffset, int recordOffset) {
    RowStaff s = rowStaff(ctx, row);
    if (!s || !isStreamOffset(s.block, recordOffset)) return 0;
    const int type = RecordTypeIndex(s.block.record(recordOffset));
    if (!isAttachmentType(type)) return 0;
    // Taken before the removal, as the slots must then be lowered by exactly this many bytes.
    const int length = s.block.record(recordOffset)[4];
    if ((type == kTypeBeam || type == kTypeBeamCont) && tagAt(s.block, stemOffset, kStemTag))
        s.block.record(stemOffset)[18] &= std::uint8_t(~0x02);
    if (!RemoveRecordAt(s.block, recordOffset)) return 0;
    shiftRowSlots(ctx, s.block, recordOffset, -length);
    return 1;
}

// Collects one group in stream order, each record with the stem last passed. The start should be
// at or before the first member's stem, otherwise that member's stem is -1.
std::vector<GroupRecord> CollectGroupRecords(StaffBlockRef block, int startOffset, int type, int id, int capacity) {
    std::vector<GroupRecord> out;
    int wanted = type, stem = -1;
    for (int off = startOffset; off >= 0 && int(out.size()) < capacity; off = nextRecord(block, off)) {
        const std::uint8_t* r = block.record(off);
        const int t = RecordTypeIndex(r);
        if (t == kTypeStaffEnd) break;
        if (t == kTypeStem) stem = off;
        // A group ends with its measure, so the first bar line after a hit stops the walk; bar
        // lines before the first hit are passed over.
        if (t == kTypeBarLine && !out.empty()) break;
        if (t == wanted && StemAttachmentId(block, off, t) == id) {
            out.push_back({off, stem});
            // Only one record has the first type; from here on its continuations, one type higher,
            // are looked for.
            wanted = type + 1;
        }
    }
    return out;
}

// Checks the existing tuplets first, then attaches a record to one touched stem per column within
// a single measure, and finally writes the count into each. Answers the first record's offset.
int InsertTuplet(ScoreContext& ctx, const ShortRect& pageRect, int shownNumber, int inTimeOf) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    ShortRect rect = toStaff(b, pageRect);
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);

    // Existing tuplets that reach across the rectangle's edge (one end inside, stems outside)
    // refuse the new one; those wholly inside or wholly around it may nest.
    struct Marks {
        bool inside = false, outside = false, firstInside = false, lastInside = false, started = false;
    };
    std::map<int, Marks> groups;
    bool grace = false, stemInside = false;
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        const int t = RecordTypeIndex(r);
        if (t == kTypeColumn) grace = false;
        else if (t == kTypeGraceColumn) grace = true;
        else if (t == kTypeStem) stemInside = !grace && touches(loadShortRect(r + 8), rect);
        else if (t == kTypeTuplet || t == kTypeTupletCont) {
            Marks& m = groups[StemAttachmentId(b, off, t)];
            if (!m.started) m.firstInside = stemInside, m.started = true;
            m.lastInside = stemInside;
            (stemInside ? m.inside : m.outside) = true;
        }
    }
    // With four stems in a group, a rectangle over the last two is refused because an end is
    // inside. One over the middle two leaves both ends outside and may nest.
    for (const auto& [id, m] : groups)
        if (m.inside && m.outside && (m.firstInside || m.lastInside)) return kNone;

    std::vector<int> records;
    int first = kNone, firstStem = kNone;
    bool canTake = false, taken = false;
    // Read before the first insertion, which draws this same number and moves the counter on; the
    // continuations then use the copy.
    const std::uint16_t id = LinkIdCounter() ? LinkIdCounter() : 1;
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        b = editStaff(ctx);
        const std::uint8_t* r = b.record(off);
        const int t = RecordTypeIndex(r);
        if (t == kTypeColumn) canTake = true;
        else if (t == kTypeGraceColumn) canTake = false;
        else if (t == kTypeBarLine && taken) break;
        else if (t == kTypeStem && canTake && touches(loadShortRect(r + 8), rect)) {
            // Cleared so that a column with several touched stems gives the tuplet just one
            // member.
            canTake = false;
            const bool isFirst = !taken;
            // Each attachment goes in behind all earlier ones, so the offsets already collected in
            // records remain correct.
            const int at = InsertStemAttachment(ctx, kEditRow, off, isFirst ? kTypeTuplet : kTypeTupletCont,
                                                isFirst ? NextLinkIdAfterUse() : id, 0, int(records.size()) + 1, 0);
            if (at == kNone) break;
            b = editStaff(ctx);  // the attachment may have grown and moved the block
            if (isFirst) first = at, firstStem = off;
            records.push_back(at);
            taken = true;
        }
    }
    if (!taken) return kNone;
    b = editStaff(ctx);
    const int count = int(records.size());
    // The count is known only after the walk, hence a second pass. For three stems the first
    // record gets 3 in byte 18; the others get 3 in byte 10 and their index, 1 and 2, in byte 11,
    // replacing the provisional number from the insertion.
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::uint8_t* r = b.record(records[i]);
        if (i == 0) {
            r[18] = std::uint8_t(count);
            storeShortRect(r + 8, rect);
            std::memset(r + 20, 0, 4);
            r[24] = std::uint8_t(shownNumber);
            r[25] = std::uint8_t(inTimeOf);
            std::memset(r + 26, 0, 4);
        } else {
            r[10] = std::uint8_t(count);
            r[11] = std::uint8_t(i);
            r[12] = std::uint8_t(shownNumber);
            r[13] = std::uint8_t(inTimeOf);
            r[14] = r[15] = 0;
        }
    }
    (void)firstStem;
    RebuildMeasureMidi(ctx, kEditRow, first);
    return first;
}

// Only the stem carrying the tuplet's first record responds to the point; the other members are
// then found by id. Answers that stem's offset, or kNone when nothing is hit.
int DeleteTupletAt(ScoreContext& ctx, platform::Point pagePoint) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    const ShortRect staffRect = b.rect().get();
    const platform::Point p{pagePoint.x - staffRect.left, pagePoint.y - staffRect.top};
    int stem = -1, id = -1;
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        const int t = RecordTypeIndex(b.record(off));
        if (t == kTypeStem) stem = off;
        if (t == kTypeTuplet && stem >= 0 && loadShortRect(b.record(stem) + 8).contains(p.x, p.y)) {
            id = StemAttachmentId(b, off, t);
            break;
        }
    }
    if (id < 0) return kNone;
    // Starts at the stem rather than at the tuplet record, so that the first member is collected
    // together with its stem.
    const std::vector<GroupRecord> group = CollectGroupRecords(b, stem, kTypeTuplet, id, 128);
    // Removal runs from the last record to the first, so the offsets still to be handled are not
    // shifted. The first stem lies before them all and its offset remains usable below.
    for (auto it = group.rbegin(); it != group.rend(); ++it) RemoveStemAttachment(ctx, kEditRow, it->stem, it->record);
    RebuildMeasureMidi(ctx, kEditRow, stem);
    return stem;
}

}  // namespace store
