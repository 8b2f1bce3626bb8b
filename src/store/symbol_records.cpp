/*
 * Finds, inserts, changes and deletes single signs in the record stream of the edit row's staff
 * and rebuilds the MIDI they affect. A page point is made relative to the staff, a record is found
 * under it or a place sought by its x, and the record's byte offset then serves as the result and
 * tells the rebuild where the edit lies. A negated offset says that the record there is gone. The
 * edits over all staves of a system step the edit row itself and bring it back to its staff at the
 * end.
 */
#include "store/symbol_records.h"

#include <algorithm>
#include <array>

#include "store/layout_hooks.h"
#include "store/midi_sync.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/signatures.h"
#include "store/staff_block_editing.h"
#include "store/staff_line_walks.h"
#include "store/staff_records.h"
#include "store/store_hooks.h"
#include "store/stream_steps.h"

namespace store {

using namespace streams;

namespace {

constexpr int kOffsetForm = 0xFFFF;
// Settings bits of a score part (byte 3) that switch the alignment after a clef change off.
constexpr std::uint8_t kNoClefAlignBits = 0x40 | 0x80;

StaffBlockRef editStaff(ScoreContext& ctx) { return CurrentStaffBlock(ctx, kEditRow); }

// Subtracts the staff rectangle's corner: with left 100 and top 200, page point (130, 210) becomes
// (30, 10).
platform::Point toStaff(StaffBlockRef b, platform::Point page) {
    const ShortRect r = b.rect().get();
    return {page.x - r.left, page.y - r.top};
}

// The pointer must lie in the block the edit row holds now, since the offset is counted from that
// block's first record; null gives kNone.
int offsetOf(ScoreContext& ctx, const std::uint8_t* r) {
    return r ? int(r - editStaff(ctx).records()) : kNone;
}

// Only the point's x decides the place. The offset is read back from the row after the insert, and
// the caller still has to fill in the sign's code.
int insertSign(ScoreContext& ctx, platform::Point pagePoint, int type) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    if (!InsertRecordAtX(ctx, kEditRow, toStaff(b, pagePoint).x, typeLength(type), type)) return kNone;
    return CurrentRecordOffset(ctx, kEditRow);
}

// The MIDI of the staves above and below the row's staff whose notes reach into it; how many.
int rebuildCrossStaffNeighbours(ScoreContext& ctx, int row) {
    if (IsMidiSyncSuppressed()) return 0;
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    if (!b) return 0;
    const int staff = CurrentStaffIndex(ctx, row);
    int rebuilt = 0;
    auto rebuild = [&](int other) {
        // The row stays on its own staff; the neighbour is named by index alone, so callers can go
        // on using the row.
        storeHooks().CreateMidiOfStaff(ctx, row, other, CurrentSystemIndex(ctx, row), CurrentPageIndex(ctx, row),
                                       CurrentScorePartIndex(ctx, row));
        ++rebuilt;
    };
    if (b.notesFromAbove() != 0 && staff > 0) rebuild(staff - 1);
    if (b.notesFromBelow() != 0 && staff + 1 < StaffCount(ctx, row)) rebuild(staff + 1);
    return rebuilt;
}

// The part-staff key of the row's staff: byte 1 of its staff-layout entry.
int partStaffKeyOf(ScoreContext& ctx, int row) {
    StaffLayoutRef layout = EffectiveStaffLayout(ctx, row);
    const int staff = CurrentStaffIndex(ctx, row);
    // Without a layout, or with one too short for this staff, the staff's own index stands in for
    // the key.
    if (!layout || staff < 0 || staff >= layout.count() || staff >= StaffLayoutRef::kMaxEntries) return staff;
    return layout.entry(staff).partStaffRef();
}

// After a clef change: the MIDI from the clef on, the neighbours whose notes reach into the
// staff here and in the following systems up to the next clef of the staff line, the system's
// signatures. `offset` is negated for a deleted clef.
void afterSignatureChange(ScoreContext& ctx, int offset) {
    UpdateStaffSignatures(ctx, kEditRow);
    UpdateMidiFrom(ctx, kEditRow, offset, -1);
    RefreshNeighboursOfClef(ctx, offset);
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, kEditRow);
    if (part && !(part.settings() & kNoClefAlignBits)) layoutHooks().AlignSignaturesInSystem(ctx, kEditRow);
}

}  // namespace

int RefreshNeighboursOfClef(ScoreContext& ctx, int offset) {
    int rebuilt = rebuildCrossStaffNeighbours(ctx, kEditRow);
    if (!IsMidiSyncSuppressed()) {
        // The next clef is looked up on the walking row so that row 0 keeps its slot.
        CopyCursorRow(ctx, kEditRow, kWalkRow);
        StaffLinePosition pos{CurrentScorePartIndex(ctx, kEditRow), CurrentPageIndex(ctx, kEditRow),
                              CurrentSystemIndex(ctx, kEditRow), CurrentStaffIndex(ctx, kEditRow),
                              offset < 0 ? -offset : offset};
        // Starting the end at the clef's own system makes the later walk empty if neither branch
        // below moves it.
        int endPage = pos.page, endSystem = pos.system;
        // A hit moves pos to the next clef. Its system still counts, because the old clef's reach
        // ends inside it: a clef in system 0 and the next in system 2 of the same page refresh
        // systems 1 and 2.
        if (FindNextRecordOfType(ctx, kWalkRow, pos, kTypeClef, offset < 0, false)) {
            endPage = pos.page;
            endSystem = pos.system;
        } else {
            // No later clef: on to the last system of the score part.
            endPage = std::max(PageCount(ctx, kEditRow) - 1, 0);
            CopyCursorRow(ctx, kEditRow, kWalkRow);
            if (SelectPage(ctx, kWalkRow, endPage)) endSystem = std::max(SystemCount(ctx, kWalkRow) - 1, 0);
        }
        // The clef's own system was done by the first call above; this walk starts with the system
        // after it.
        rebuilt += RefreshCrossStaffNeighbours(ctx, kEditRow, CurrentSystemIndex(ctx, kEditRow),
                                               CurrentPageIndex(ctx, kEditRow), endSystem, endPage,
                                               partStaffKeyOf(ctx, kEditRow));
    }
    return rebuilt;
}

// The hit's type is checked once more, so a record of another type under the point is never handed
// to a caller that would write its fields.
std::uint8_t* FindRecordOfTypeAtPoint(ScoreContext& ctx, int recordType, platform::Point pagePoint) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return nullptr;
    std::uint8_t* r = FindRecordAtPoint(ctx, kEditRow, toStaff(b, pagePoint), recordType);
    return RecordTypeIndex(r) == recordType ? r : nullptr;
}

int DeleteRecordOfTypeAt(ScoreContext& ctx, int recordType, platform::Point pagePoint) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    int offset;
    // The point {0xFFFF, 240} means the record at offset 240; with 0xFFFF in both coordinates it
    // is treated as a plain point.
    if (pagePoint.x == kOffsetForm && pagePoint.y != kOffsetForm) {
        if (SetRecordOffset(ctx, kEditRow, pagePoint.y) == kNone) return kNone;
        offset = pagePoint.y;
    } else {
        offset = offsetOf(ctx, FindRecordAtPoint(ctx, kEditRow, toStaff(b, pagePoint), recordType));
        if (offset == kNone) return kNone;
    }
    // Holds for both forms: an offset naming a record of another type is refused before anything
    // is removed.
    if (RecordTypeIndex(b.record(offset)) != recordType) return kNone;
    if (!RemoveRecordAt(b, offset)) return kNone;
    // The slot may still stand on the removed record, so it goes back to the start of the stream.
    SetRecordOffset(ctx, kEditRow, 0);
    // A repeat mark affects more than its own measure, so the whole staff is rebuilt; for other
    // types the measure is enough, with the negated offset marking a deletion.
    if (recordType == kTypeRepeatMark) RebuildStaffMidi(ctx, kEditRow);
    else RebuildMeasureMidi(ctx, kEditRow, -offset);
    return offset;
}

// The velocity is stored beside the code, and both must be set before the measure's MIDI is
// rebuilt from the record.
int InsertDynamic(ScoreContext& ctx, platform::Point pagePoint, int code) {
    const int offset = insertSign(ctx, pagePoint, kTypeDynamic);
    if (offset == kNone) return kNone;
    DynamicRec d(editStaff(ctx).record(offset));
    d.setCode(std::uint8_t(code));
    d.setVelocity(std::uint8_t(DynamicVelocity(code)));
    RebuildMeasureMidi(ctx, kEditRow, offset);
    return offset;
}

// Changes the record in place, so its offset stays valid; code and velocity are written together
// to keep them in step.
int SetDynamicAt(ScoreContext& ctx, platform::Point pagePoint, int code) {
    const int offset = offsetOf(ctx, FindRecordOfTypeAtPoint(ctx, kTypeDynamic, pagePoint));
    if (offset == kNone) return kNone;
    DynamicRec d(editStaff(ctx).record(offset));
    d.setCode(std::uint8_t(code));
    d.setVelocity(std::uint8_t(DynamicVelocity(code)));
    RebuildMeasureMidi(ctx, kEditRow, offset);
    return offset;
}

int DeleteDynamicAt(ScoreContext& ctx, platform::Point pagePoint) { return DeleteRecordOfTypeAt(ctx, kTypeDynamic, pagePoint); }

// Works like InsertDynamic, with the beats per minute derived from the code in place of a
// velocity.
int InsertTempo(ScoreContext& ctx, platform::Point pagePoint, int code) {
    const int offset = insertSign(ctx, pagePoint, kTypeTempoWord);
    if (offset == kNone) return kNone;
    TempoWordRec t(editStaff(ctx).record(offset));
    t.setCode(std::uint8_t(code));
    t.setBeatsPerMinute(std::uint32_t(TempoWordBpm(code)));
    RebuildMeasureMidi(ctx, kEditRow, offset);
    return offset;
}

int SetTempoWordAt(ScoreContext& ctx, platform::Point pagePoint, int code) {
    const int offset = offsetOf(ctx, FindRecordOfTypeAtPoint(ctx, kTypeTempoWord, pagePoint));
    if (offset == kNone) return kNone;
    TempoWordRec t(editStaff(ctx).record(offset));
    t.setCode(std::uint8_t(code));
    t.setBeatsPerMinute(std::uint32_t(TempoWordBpm(code)));
    RebuildMeasureMidi(ctx, kEditRow, offset);
    return offset;
}

int DeleteTempoWordAt(ScoreContext& ctx, platform::Point pagePoint) {
    return DeleteRecordOfTypeAt(ctx, kTypeTempoWord, pagePoint);
}

int InsertRepeatMark(ScoreContext& ctx, platform::Point pagePoint, int code) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    // Other codes go in without looking at the measure's contents.
    if (code == RepeatMarkRec::kRepeatLastMeasure) {
        const int x = toStaff(b, pagePoint).x;
        bool notes = false, sign = false;
        // Walks from the staff's start and forgets what it saw at each bar line at or left of x,
        // so at the end the flags describe only the measure holding x. With bar lines at 100 and
        // 200 and x 150, notes before 100 are forgotten at 100 and the walk stops at 200.
        for (int off = 0; off >= 0; off = nextRecord(b, off)) {
            const std::uint8_t* r = b.record(off);
            const int type = RecordTypeIndex(r);
            if (type == kTypeColumn) notes = true;
            else if (type == kTypeRepeatMark && r[16] == RepeatMarkRec::kRepeatLastMeasure) sign = true;
            else if (type == kTypeBarLine && FullRecordAnchorX(r) <= x) notes = sign = false;
            else if (type == kTypeBarLine || type == kTypeStaffEnd) break;
        }
        if (notes || sign) return kNone;
    }
    const int offset = insertSign(ctx, pagePoint, kTypeRepeatMark);
    if (offset == kNone) return kNone;
    editStaff(ctx).record(offset)[16] = std::uint8_t(code);
    RebuildStaffMidi(ctx, kEditRow);
    return offset;
}

int SetRepeatMarkAt(ScoreContext& ctx, platform::Point pagePoint, int code) {
    const int offset = offsetOf(ctx, FindRecordOfTypeAtPoint(ctx, kTypeRepeatMark, pagePoint));
    if (offset == kNone) return kNone;
    editStaff(ctx).record(offset)[16] = std::uint8_t(code);
    RebuildStaffMidi(ctx, kEditRow);
    return offset;
}

int DeleteRepeatMarkAt(ScoreContext& ctx, platform::Point pagePoint) {
    return DeleteRecordOfTypeAt(ctx, kTypeRepeatMark, pagePoint);
}

int DeleteTempoMarkAt(ScoreContext& ctx, platform::Point pagePoint) {
    return DeleteRecordOfTypeAt(ctx, kTypeTempoMark, pagePoint);
}

int SetClefAt(ScoreContext& ctx, platform::Point pagePoint, int clefCode) {
    const int offset = offsetOf(ctx, FindRecordOfTypeAtPoint(ctx, kTypeClef, pagePoint));
    if (offset == kNone) return kNone;
    editStaff(ctx).record(offset)[16] = std::uint8_t(clefCode);
    afterSignatureChange(ctx, offset);
    // The row ends on the changed clef, wherever the updates before it left the slot.
    SetRecordOffset(ctx, kEditRow, offset);
    return offset;
}

int DeleteClefAt(ScoreContext& ctx, platform::Point pagePoint) {
    // Sync is off during the deletion because the rebuild from the clef on, further down, covers
    // that measure too. It must be back on before afterSignatureChange, as the neighbours are not
    // refreshed while it is off.
    const int wasOn = EnableMidiSync(0);
    const int offset = DeleteRecordOfTypeAt(ctx, kTypeClef, pagePoint);
    // Restored only if it was on before, so a caller that had switched sync off keeps it off; this
    // also happens when nothing was deleted.
    if (wasOn) EnableMidiSync(1);
    if (offset == kNone) return kNone;
    afterSignatureChange(ctx, -offset);
    return offset;
}

namespace {

// A key signature under the point is changed or removed; without one, a new one is inserted if the
// place allows it. The MIDI is updated in all three cases, while `update` governs the staff's
// signatures and the alignment.
int setKeySignatureAt(ScoreContext& ctx, platform::Point pagePoint, int kind, int count, bool update) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    const int found = offsetOf(ctx, FindRecordOfTypeAtPoint(ctx, kTypeKeySig, pagePoint));
    int result;
    if (found != kNone) {
        KeySigRec key(b.record(found));
        // Count 0 still needs a record when an earlier key was in force, since the record is what
        // ends that key. With previousKind 0 it would say nothing, so it is removed instead.
        if (count != 0 || key.previousKind() != 0) {
            key.setKind(std::uint8_t(kind));
            key.setCount(std::uint8_t(count));
            result = found;
        } else {
            RemoveRecordAt(b, found);
            SetRecordOffset(ctx, kEditRow, 0);
            // Result 0 also tells the MIDI update below to use the removed record's offset.
            result = 0;
        }
    } else {
        int x = toStaff(b, pagePoint).x;
        if (x <= 0 || !SeekToX(ctx, kEditRow, x)) return kNone;
        const int at = CurrentRecordOffset(ctx, kEditRow);
        const int atType = RecordTypeIndex(b.record(at));
        if (atType == kTypeKeySig) return kNone;
        // Finds the last top-level record ahead of the insertion place; the checks below judge the
        // place by this pair of neighbours.
        int before = 0;
        for (int off = 0; off >= 0 && off < at; off = nextTopLevel(b, off)) before = off;
        const int beforeType = RecordTypeIndex(b.record(before));
        // A key signature may only directly follow a clef, a bar line or the staff's start.
        if (beforeType != kTypeClef && beforeType != kTypeBarLine && beforeType != kTypeStaffBegin) return kNone;
        // Together with the next check this keeps the key signature behind a clef at the staff's
        // start or after a bar line, never ahead of it.
        if (beforeType == kTypeStaffBegin && (atType == kTypeBarLine || atType == kTypeClef)) return kNone;
        if (beforeType == kTypeBarLine && atType == kTypeClef) return kNone;
        // A key signature near one in another staff of the system takes its x.
        const int ownStaff = CurrentStaffIndex(ctx, kEditRow);
        // The staves are searched on the walking row so that the edit row keeps its staff for the
        // insert.
        CopyCursorRow(ctx, kEditRow, kWalkRow);
        const int h = b.staffHeight();
        bool aligned = false;
        for (int st = 0; st < StaffCount(ctx, kWalkRow) && !aligned; ++st) {
            if (!SelectStaff(ctx, kWalkRow, st)) break;
            StaffBlockRef other = CurrentStaffBlock(ctx, kWalkRow);
            for (int off = 0; off >= 0; off = nextTopLevel(other, off)) {
                const ShortRect box = loadShortRect(other.record(off) + 8);
                if (RecordTypeIndex(other.record(off)) == kTypeStaffEnd || box.left > x) break;
                // The records reached here start at or left of x, so what counts is how far x lies
                // past the box. With staff height 40 and a box from 100 to 130, x 165 is 35 past
                // the right edge and matches; x 175 is 45 past it and does not.
                if (RecordTypeIndex(other.record(off)) == kTypeKeySig && (x - box.left <= h || x - box.right < h)) {
                    x = FullRecordAnchorX(other.record(off));
                    // The first match in staff order ends both loops, so x is moved at most once.
                    aligned = true;
                    break;
                }
            }
        }
        (void)ownStaff;
        result = update ? InsertKeySignature(ctx, x, kind, count) : InsertKeySignatureRecord(ctx, x, kind, count);
        if (result == kNone) return kNone;
        // Stores the x really used, after any alignment to another staff.
        KeySigRec(editStaff(ctx).record(result)).setInsertX(std::int16_t(x));
    }
    // After a removal the result is 0, so a record that stood at offset 96 is passed as -96.
    UpdateMidiFrom(ctx, kEditRow, result ? result : -found, -1);
    if (!update) return result;
    UpdateStaffSignatures(ctx, kEditRow);
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, kEditRow);
    if (part && !(part.settings() & kNoClefAlignBits)) layoutHooks().AlignSignaturesInSystem(ctx, kEditRow);
    return result;
}

}  // namespace

int SetKeySignatureAt(ScoreContext& ctx, platform::Point pagePoint, int kind, int count) {
    return setKeySignatureAt(ctx, pagePoint, kind, count, true);
}

int SetKeySignatureRecordAt(ScoreContext& ctx, platform::Point pagePoint, int kind, int count) {
    return setKeySignatureAt(ctx, pagePoint, kind, count, false);
}

int DeleteKeySignatureAllStaves(ScoreContext& ctx, platform::Point pagePoint) {
    if (CursorLevel(ctx, kEditRow) < kLevelStaff) return kNone;
    CursorPosition saved;
    GetCursorPosition(ctx, kEditRow, saved);
    const int wasOn = EnableMidiSync(0);
    // Deleted offsets are added to this start value: 60 and 72 give 131, and -1 remains when no
    // staff had a key signature there.
    int sum = -1;
    const int staves = StaffCount(ctx, kEditRow);
    for (int st = 0; st < staves; ++st) {
        if (!SelectStaff(ctx, kEditRow, st)) break;
        const ShortRect rect = editStaff(ctx).rect().get();
        const int h = rect.height();
        // Rounded eighth and quarter of the staff height: height 40 gives e = 5 and s = 10.
        const int e = (h + 4) >> 3, s = (h + 2) >> 2;
        bool done = false;
        // Signatures in other staves may sit a little to the side or at another height, so up to
        // nine points are tried per staff. With x 300 and height 40 these are x 300, 295 and 310,
        // each at the staff's middle and 5 inside its top and bottom. The first hit ends the
        // search, so a staff loses at most one record.
        for (int px : {pagePoint.x, pagePoint.x - e, pagePoint.x + s}) {
            for (int py : {(rect.top + rect.bottom) / 2, rect.top + e, rect.bottom - e}) {
                const int offset = DeleteRecordOfTypeAt(ctx, kTypeKeySig, {px, py});
                if (offset == kNone) continue;
                // Sync comes on just for this update, which runs while the row is still on the
                // staff concerned, and goes off again for the next staff's deletion.
                if (wasOn) EnableMidiSync(1);
                UpdateMidiFrom(ctx, kEditRow, -offset, -1);
                EnableMidiSync(0);
                sum += offset;
                done = true;
                break;
            }
            if (done) break;
        }
    }
    ResetRowToScore(ctx, kEditRow);
    SetCursorPosition(ctx, kEditRow, saved);
    if (wasOn) EnableMidiSync(1);
    return sum;
}

int DeleteTimeSignatureAllStaves(ScoreContext& ctx, platform::Point pagePoint) {
    if (CursorLevel(ctx, kEditRow) < kLevelStaff) return kNone;
    const int own = CurrentStaffIndex(ctx, kEditRow);
    int result = kNone;
    const int staves = StaffCount(ctx, kEditRow);
    for (int st = 0; st < staves; ++st) {
        if (!SelectStaff(ctx, kEditRow, st)) break;
        const ShortRect rect = editStaff(ctx).rect().get();
        const int wasOn = EnableMidiSync(0);
        // One probe at half the staff's height, at the same page x in each staff.
        result = DeleteRecordOfTypeAt(ctx, kTypeTimeSig, {pagePoint.x, (rect.top + rect.bottom) / 2});
        if (wasOn) EnableMidiSync(1);
        if (result != kNone) UpdateMidiFrom(ctx, kEditRow, -result, -1);
    }
    SelectStaff(ctx, kEditRow, own);
    return result;
}

int ReplaceTimeSignatureAllStaves(ScoreContext& ctx, platform::Point pagePoint, int numerator, int denominator,
                                  int symbolFlags) {
    // The row's own staff must have a time signature under the point; otherwise no staff is
    // touched.
    if (!FindRecordOfTypeAtPoint(ctx, kTypeTimeSig, pagePoint)) return kNone;
    const int own = CurrentStaffIndex(ctx, kEditRow);
    const int staves = StaffCount(ctx, kEditRow);
    for (int st = 0; st < staves; ++st) {
        if (!SelectStaff(ctx, kEditRow, st)) break;
        const ShortRect rect = editStaff(ctx).rect().get();
        const int wasOn = EnableMidiSync(0);
        // The result is not needed: a staff without a time signature there simply has nothing to
        // remove before the insert over all staves.
        DeleteRecordOfTypeAt(ctx, kTypeTimeSig, {pagePoint.x, (rect.top + rect.bottom) / 2});
        if (wasOn) EnableMidiSync(1);
    }
    // The insert below starts from the row, so the row's own staff has to be selected again first.
    SelectStaff(ctx, kEditRow, own);
    return InsertTimeSignatureAllStaves(ctx, pagePoint, numerator, denominator, symbolFlags);
}

int RefreshCrossStaffNeighbours(ScoreContext& ctx, int row, int system, int page, int endSystem, int endPage,
                                int partStaffKey) {
    if (CursorLevel(ctx, row) < kLevelScorePart) return 0;
    CursorPosition saved;
    GetCursorPosition(ctx, row, saved);
    // Kept aside because the walk selects other systems on this same row, which clears the slots.
    std::array<StaffRecordSlot, kMaxStaves> slots;
    std::copy(std::begin(CursorRow(ctx, row)->slots), std::end(CursorRow(ctx, row)->slots), slots.begin());
    int rebuilt = 0;
    const int pages = PageCount(ctx, row);
    int systems = SelectPage(ctx, row, page) ? SystemCount(ctx, row) : 0;
    // Each pass steps on before it works, so the start system is left out and the end system
    // included. From page 0 system 1 to page 1 system 0, with three systems on page 0, it visits
    // system 2 of page 0 and then system 0 of page 1.
    while (page < pages && (page < endPage || (page == endPage && system < endSystem))) {
        if (system + 1 < systems) {
            ++system;
        } else {
            if (++page >= pages || !SelectPage(ctx, row, page)) break;
            systems = SystemCount(ctx, row);
            system = 0;
            // An empty page leaves the count at 0, so the next pass moves straight on to the
            // following page.
            if (systems <= 0) continue;
        }
        if (!SelectSystem(ctx, row, system)) continue;
        // The same staff line can have another index in another system, so it is looked up by key;
        // systems without it are passed over.
        const int staff = FindStaffByLayoutIndex(ctx, row, partStaffKey);
        if (staff == kNone || !SelectStaff(ctx, row, staff)) continue;
        rebuilt += rebuildCrossStaffNeighbours(ctx, row);
    }
    // Selecting other systems cleared the slots of the row's other staves.
    if (SetCursorPosition(ctx, row, saved) == kLevelStaff) {
        ScoreCursor* r = CursorRow(ctx, row);
        std::copy(slots.begin(), slots.end(), std::begin(r->slots));
        StaffRecordSlot& own = r->slots[r->staffIndex];
        // The pointer is worked out from the staff address the row holds now and the saved offset,
        // so it does not rest on the address from before the walk.
        own.record = r->staff + StaffBlockRef::kHeaderSize + own.current;
    }
    return rebuilt;
}

}  // namespace store
