/*
 * Edits stems and notes found at a page point on the edit row: deletes, changes or flips them and
 * sets or clears their marks. SelectStemAtPoint turns the point into a stem and puts the row's
 * slot on its column; the edit then patches record bytes or cuts records, and the MIDI is rebuilt
 * from the result. Cutting shifts the records behind the cut and many helpers move the slot, so
 * offsets are looked up again and the slot's column and stem are reset between steps.
 * DeleteAnyAtPoint wraps these deletions, and those of other record types, in an undo step.
 */
#include "store/stem_edits.h"

#include <cstring>
#include <vector>

#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/cross_staff_counts.h"
#include "store/layout_hooks.h"
#include "store/midi_sync.h"
#include "store/note_entry.h"
#include "store/record_defaults.h"
#include "store/record_groups.h"
#include "store/score_cursor.h"
#include "store/spanners.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"
#include "store/tie_reach.h"
#include "store/undo_history.h"

namespace store {

using namespace streams;

namespace {

constexpr TagWord kStemTag = tagWord("stem");
constexpr TagWord kNoteTag = tagWord("not~");

StaffBlockRef editStaff(ScoreContext& ctx) { return CurrentStaffBlock(ctx, kEditRow); }
StaffRecordSlot& editSlot(ScoreContext& ctx) { return *CurrentStaffSlot(ctx, kEditRow); }

// Subtracts the staff rectangle's left and top: with left 100 and top 50, page point (130, 70)
// becomes (30, 20).
platform::Point toStaff(StaffBlockRef b, platform::Point page) {
    const ShortRect r = b.rect().get();
    return {page.x - r.left, page.y - r.top};
}

bool isTie(const std::uint8_t* r) { return loadTag(r) == tagWord("tieb") || loadTag(r) == tagWord("tie-"); }

// The link ids of the ties right after the notes of the stem (at most two per note).
std::vector<int> tieIdsOfStem(StaffBlockRef b, int stem, int onlyNote = -1) {
    std::vector<int> ids;
    for (int off = nextRecord(b, stem); off >= 0; off = nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        const TagWord t = loadTag(r);
        // The next stem, the next column or 'send' ends the scan, so only notes of this stem are
        // looked at.
        if (t == kStemTag || isColumnTag(t) || RecordTypeIndex(r) == kTypeStaffEnd) break;
        // With onlyNote at -1 every note qualifies. A note whose byte 11 is zero is passed over
        // without looking for tie records behind it.
        if (t != kNoteTag || (onlyNote >= 0 && off != onlyNote) || r[11] == 0) continue;
        int next = nextRecord(b, off);
        for (int i = 0; i < 2 && next >= 0 && isTie(b.record(next)); ++i, next = nextRecord(b, next))
            ids.push_back(loadU16(b.record(next) + 16));
    }
    return ids;
}

// The stem under the point in a column of the kind asked for, or kNone; the slot stands on it.
int stemOfKind(ScoreContext& ctx, platform::Point pagePoint, bool grace) {
    // The column is read from the slot that the selection has just set. A stem of the other kind
    // gives kNone, but the slot has moved by then.
    const int stem = SelectStemAtPoint(ctx, kEditRow, pagePoint);
    if (stem == kNone) return kNone;
    const TagWord column = loadTag(editStaff(ctx).record(editSlot(ctx).column));
    return column == (grace ? tagWord("grcn") : tagWord("vrte")) ? stem : kNone;
}

// The link id of the stem's beam record, 0 when it has none.
int beamIdOf(ScoreContext& ctx, int stem) {
    // Overwrites the slot's stem, so a caller that still needs its own stem there has to set it
    // again. The id sits at byte 16 of a "beam" record and at byte 8 of the other kind.
    editSlot(ctx).stem = std::int16_t(stem);
    const int beam = FindStemBeamRecord(ctx, kEditRow);
    if (beam == kNone) return 0;
    const std::uint8_t* r = editStaff(ctx).record(beam);
    return loadTag(r) == tagWord("beam") ? loadU16(r + 16) : loadU16(r + 8);
}

// Cuts n bytes at the offset of row 0's staff.
bool RemoveRecordAtLength(ScoreContext& ctx, int offset, int n) {
    RowStaff s = rowStaff(ctx, kEditRow);
    if (!s || n <= 0) return false;
    // RemoveAtCursor cuts at the row's current offset, so that is set first.
    s.setCurrent(offset);
    return RemoveAtCursor(ctx, kEditRow, n) != nullptr;
}

void layoutHeadsOnCopy(ScoreContext& ctx) {
    // The layout runs on a copy of the cursor in the walk row, which leaves the edit row's slot
    // where the caller put it.
    if (CopyCursorRow(ctx, kEditRow, kWalkRow) == 1) LayoutNoteHeadSides(ctx, kWalkRow);
}

// The stem the mark tools act on: SelectStemAtPoint, then the column's stem by bands.
int markedStem(ScoreContext& ctx, platform::Point pagePoint) {
    StaffBlockRef b = editStaff(ctx);
    // The first selection serves to settle the column; HitTestColumnStems then chooses among its
    // stems by the staff-relative point. Offset 0 is 'sbeg' and can't be a stem, so only positive
    // results count.
    if (!b || SelectStemAtPoint(ctx, kEditRow, pagePoint) == kNone) return kNone;
    const int stem = HitTestColumnStems(ctx, kEditRow, toStaff(b, pagePoint), 0);
    return stem > 0 ? stem : kNone;
}

// Byte and bit pair of a 2-bit mark kind.
struct MarkField {
    // Offset of the byte within the stem record; shift is the position of the pair's lower bit.
    int byte;
    int shift;
};
// Answers false for kinds that have no bit pair, and callers then go on to tremolo, dots, turn and
// bows. Example: tenuto is byte 21, shift 4, so its mask is 0x30 and a mark value of 2 is stored
// as 0x20.
bool markField(int kind, MarkField& out) {
    switch (kind) {
        case kMarkTenuto: out = {21, 4}; return true;
        case kMarkStaccato: out = {21, 6}; return true;
        case kMarkAccent: out = {21, 2}; return true;
        case kMarkSoftAccent: out = {21, 0}; return true;
        case kMarkMordent: out = {22, 6}; return true;
        case kMarkInvertedMordent: out = {23, 6}; return true;
        case kMarkFermata: out = {25, 0}; return true;
        default: return false;
    }
}

// Adds to the count in byte 17 and leaves it alone once it is above 5. Value 1 adds one; another
// value replaces a count of 1 and is added to any other count: with value 2, counts 0 and 1 both
// become 2, and 2 becomes 4.
void changeDots(std::uint8_t* stem, int value) {
    if (stem[17] > 5) return;
    if (value == 1) stem[17] = std::uint8_t(stem[17] + 1);
    else stem[17] = std::uint8_t(stem[17] == 1 ? value : stem[17] + value);
}

}  // namespace

// Answers kNone when nothing matches, the column offset when other stems remain in the column, and
// 0 when the whole column went. If the stem was beamed, the first column still in its beam group
// takes the place of either answer.
int DeleteStemAtPoint(ScoreContext& ctx, platform::Point pagePoint, int duration, int dots, int flags, int withNotes,
                      int beamValue, int grace, int wholeStaff) {
    (void)dots;
    (void)flags;
    (void)beamValue;
    // Bit 0x80 of the duration marks a multi-measure rest, which is removed through the system and
    // not as a stem.
    if (duration & 0x80) return SetMultiRestInSystem(ctx, pagePoint, 0, 1) == kNone ? kNone : 0;
    if (CheckNoMultiRestAt(ctx, pagePoint) != 1) return kNone;
    int stem = stemOfKind(ctx, pagePoint, grace != 0);
    if (stem == kNone) return kNone;
    StaffBlockRef b = editStaff(ctx);
    const int flagByte = b.record(stem)[18];
    // The caller has to say correctly whether the stem carries notes. A mismatch is refused before
    // anything changes, which lets DeleteAnyAtPoint try one form after the other.
    if ((withNotes != 0) != (flagByte != 0)) return kNone;

    // Voice, glissando, arpeggio and beam id are read now because the stem record is gone by the
    // time they are used. Bit 0x40 is not part of the voice number: byte 0x42 gives voice 2.
    const int voice = b.record(stem)[19] & ~0x40;
    const bool glissando = b.record(stem)[28] != 0;
    const bool underArpeggio = b.record(stem)[27] & 0x80;
    const int beamId = b.record(stem)[20] ? beamIdOf(ctx, stem) : 0;
    // All link ids are collected before the first removal. An id stays usable while removals shift
    // the records, whereas an offset would not.
    const std::vector<int> ties = tieIdsOfStem(b, stem);
    for (int id : ties) layoutHooks().RemoveTieById(&ctx, id);
    // Removing ties may have moved the stem, so it is looked up again from the same point.
    if (!ties.empty()) {
        stem = stemOfKind(ctx, pagePoint, grace != 0);
        if (stem == kNone) return kNone;
    }
    b = editStaff(ctx);
    const int column = editSlot(ctx).column;
    // Keeps the last arpeggio record between the column and the stem; -1 means there is none.
    int arpeggio = -1;
    for (int off = nextRecord(b, column); off >= 0 && off < stem; off = nextRecord(b, off))
        if (RecordTypeIndex(b.record(off)) == kTypeArpeggio) arpeggio = off;

    int result;
    int stems = 0;
    editSlot(ctx).column = std::int16_t(column);
    // SelectStem with 0 takes the first stem of the slot's column and with 1 the next one. The
    // number of stems decides whether only this stem's group or the whole column is cut.
    for (int s = SelectStem(ctx, kEditRow, 0); s != kNone; s = SelectStem(ctx, kEditRow, 1)) ++stems;
    editSlot(ctx).column = std::int16_t(column);
    if (stems > 1) {
        // The low four bits are lowered only when they are not zero; otherwise the subtraction
        // would borrow from the high bits and turn 0x20 into 0x1F.
        if (b.record(column)[16] & 0x0F) b.record(column)[16] = std::uint8_t(b.record(column)[16] - 1);
        editSlot(ctx).stem = std::int16_t(stem);
        layoutHooks().UnlinkGlissando(ctx);
        b = editStaff(ctx);
        RemoveRecordAtLength(ctx, stem, StemGroupLength(b.record(stem), b.sendRecord()));
        editSlot(ctx).column = std::int16_t(column);
        SelectStem(ctx, kEditRow, 0);
        if (underArpeggio) {
            // The relayout may move the cursor, so its position is saved before and put back
            // after.
            CursorPosition keep;
            GetCursorPosition(ctx, kEditRow, keep);
            layoutHooks().RelayoutColumnForStore(&ctx, column);
            SetCursorPosition(ctx, kEditRow, keep);
        }
        result = column;
    } else {
        // The arpeggio is split off while its record still exists, because the cut below takes it
        // away with the column.
        if (arpeggio >= 0) layoutHooks().SplitCrossStaffArpeggioAtCursor(ctx, arpeggio);
        // The stem count above walked the slot past the column; the glissando is the stem's.
        editSlot(ctx).column = std::int16_t(column);
        editSlot(ctx).stem = std::int16_t(stem);
        layoutHooks().UnlinkGlissando(ctx);
        b = editStaff(ctx);
        int before = 0;
        // Finds the top-level record in front of the column by walking from 'sbeg', since the
        // stream can't be read backwards. It has to be known before the cut, as a slur may start
        // there.
        for (int off = 0; off >= 0 && off < column; off = nextTopLevel(b, off)) before = off;
        RemoveRecordAtLength(ctx, column, ColumnLength(b.record(column), b.sendRecord()));
        b = editStaff(ctx);
        // A slur left spanning nothing goes with the column.
        for (int at : {before, column}) {
            // After the cut `column` is the offset of the record that followed the column. A slur
            // is empty when its "slu-" comes directly behind its "slur", either with the head at
            // `before` and the end at `column`, or with both behind the cut.
            if (!isStreamOffset(b, at) || loadTag(b.record(at)) != tagWord("slur")) continue;
            const int next = nextRecord(b, at);
            if (next < 0 || loadTag(b.record(next)) != tagWord("slu-")) continue;
            const ShortRect box = loadShortRect(b.record(at) + 8);
            const ShortRect staffRect = b.rect().get();
            // DeleteLineSymbol works from page coordinates, so the middle of the slur's box is
            // moved by the staff's corner: staff left 100 and box 20 to 60 give x = 140.
            const int mx = staffRect.left + (box.left + box.right) / 2, my = staffRect.top + (box.top + box.bottom) / 2;
            DeleteLineSymbol(ctx, {std::int16_t(mx), std::int16_t(my), std::int16_t(mx), std::int16_t(my)}, kTypeSlur, 0);
            break;
        }
        // Deleting the slur as well can bring 'send' in front of the column's old offset, so the
        // offset is held to 'send' at most.
        SetRecordOffset(ctx, kEditRow, std::min<int>(column, editStaff(ctx).sendOffset()));
        result = 0;
    }
    b = editStaff(ctx);
    // Stem counts are kept for voices 0 to 3 and don't drop below zero.
    if (voice < 4 && b.stemsOfVoice(voice) != 0) b.setStemsOfVoice(voice, std::int16_t(b.stemsOfVoice(voice) - 1));
    if (beamId) {
        // Looks for the first column whose first stem has the deleted stem's beam id and makes it
        // the answer and the slot's column. DeleteAnyAtPoint then lays that column out again,
        // which the rest of the beam group needs.
        for (int off = 0; off >= 0; off = nextTopLevel(b, off)) {
            if (!isColumnTag(loadTag(b.record(off)))) continue;
            editSlot(ctx).column = std::int16_t(off);
            const int first = SelectStem(ctx, kEditRow, 0);
            if (first != kNone && beamIdOf(ctx, first) == beamId) {
                result = off;
                break;
            }
        }
        editSlot(ctx).column = std::int16_t(result > 0 ? result : 0);
    }
    // Without a glissando or an explicit request only the measure is rebuilt, not the whole staff.
    if (wholeStaff || glissando) RebuildStaffMidi(ctx, kEditRow);
    else RebuildMeasureMidi(ctx, kEditRow, -column);
    return result;
}

int DeleteNoteAtPoint(ScoreContext& ctx, platform::Point pagePoint) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    int stem = SelectStemAtPoint(ctx, kEditRow, pagePoint);
    if (stem == kNone) return kNone;
    const std::uint8_t* st = b.record(stem);
    // The high four bits of byte 18 tell how many notes the stem has. Below 32 there is at most
    // one, and taking it would leave a bare stem, so the whole stem is deleted: 0x1A is 26 and
    // goes that way, 0x2A is 42 and loses one note.
    if (st[18] < 32)
        return DeleteStemAtPoint(ctx, pagePoint, st[16], st[17], st[18] & 0x0F, st[18] >> 4, st[20], 0, 0);
    int note = FindNoteHeadAtPoint(ctx, kEditRow, toStaff(b, pagePoint));
    if (note == kNone) return kNone;
    const std::vector<int> ties = tieIdsOfStem(b, stem, note);
    // The cross-staff bits and the step are kept because removing ties can shift the note; the
    // step then serves to recognise it.
    const int flag = b.record(note)[10] & 0x30;
    const int step = b.record(note)[9];
    for (int id : ties) layoutHooks().RemoveTieById(&ctx, id);
    if (!ties.empty()) {
        // The ties' removal moved the records: find the stem and the note by its step again.
        stem = SelectStemAtPoint(ctx, kEditRow, pagePoint);
        if (stem == kNone) return kNone;
        b = editStaff(ctx);
        note = kNone;
        for (int off = nextRecord(b, stem); off >= 0 && loadTag(b.record(off)) != kStemTag; off = nextRecord(b, off))
            if (loadTag(b.record(off)) == kNoteTag && b.record(off)[9] == step) note = off;
        if (note == kNone) return kNone;
    }
    AdjustCrossStaffCounts(ctx, kEditRow, flag, 0);
    const int column = editSlot(ctx).column;
    b = editStaff(ctx);
    RemoveRecordAtLength(ctx, note, NoteGroupLength(b.record(note), b.sendRecord()));
    b = editStaff(ctx);
    // The note stood behind its stem, so the cut leaves the offsets of stem and column valid. The
    // count must follow the cut, as it decides above whether a later deletion takes the stem.
    StemRec(b.record(stem)).setNoteCount(StemRec(b.record(stem)).noteCount() - 1);
    editSlot(ctx).column = std::int16_t(column);
    editSlot(ctx).stem = std::int16_t(stem);
    SetRecordOffset(ctx, kEditRow, column);
    // Set once more after SetRecordOffset, which repositions the slot, so that the row copied for
    // the layout stands on this stem.
    editSlot(ctx).column = std::int16_t(column);
    editSlot(ctx).stem = std::int16_t(stem);
    layoutHeadsOnCopy(ctx);
    RebuildMeasureMidi(ctx, kEditRow, column);
    return column;
}

// Answers kNone when no stem matches and otherwise the column offset. When the change reaches
// along a beam group, the far column's offset is packed into the upper 16 bits, so a caller has to
// separate the halves.
int ChangeStemAtPoint(ScoreContext& ctx, platform::Point pagePoint, int duration, int dots, int stemFlags,
                      int withNotes, int beamValue, int grace, StemChangeButtons buttons) {
    if (duration & 0x80) return SetMultiRestInSystem(ctx, pagePoint, duration, 0);
    if (CheckNoMultiRestAt(ctx, pagePoint) != 1) return kNone;
    const int stem = stemOfKind(ctx, pagePoint, grace != 0);
    if (stem == kNone) return kNone;
    StaffBlockRef b = editStaff(ctx);
    const int column = editSlot(ctx).column;
    std::uint8_t* st = b.record(stem);
    // With notes, byte 18 must be above 15, meaning at least one note; without notes the whole
    // byte must be zero.
    if (withNotes ? st[18] <= 15 : st[18] != 0) return kNone;
    // Bit 0x08 of byte 29 has a role only under a beam, so it is cleared on an unbeamed stem.
    if (!(st[18] & StemRec::kBeamed)) st[29] &= std::uint8_t(~0x08);

    // Shared ending of the flip path. The slot is set back first because the beam search changes
    // its stem, and the stem record is fetched again after the layout before it is marked as newly
    // entered.
    auto finish = [&] {
        editSlot(ctx).column = std::int16_t(column);
        editSlot(ctx).stem = std::int16_t(stem);
        LayoutNoteHeadSides(ctx, kEditRow);
        editStaff(ctx).record(stem)[5] |= RecordView::kNewlyEntered;
        RebuildMeasureMidi(ctx, kEditRow, column);
    };

    // A flip changes the direction and nothing else: duration, dots and beam value are ignored. A
    // stem with neither direction bit is only laid out again.
    if (buttons.flip) {
        if (st[18] & (StemRec::kUp | StemRec::kDown)) {
            // Toggling both bits swaps the direction when exactly one of them is set.
            st[18] ^= StemRec::kUp | StemRec::kDown;
            if (st[18] & StemRec::kBeamed) {
                editSlot(ctx).stem = std::int16_t(stem);
                const int beam = FindStemBeamRecord(ctx, kEditRow);
                int count = 0;
                if (beam != kNone) {
                    // The number of stems is at byte 18 of the "beam" record and at byte 10 of a
                    // continuation. A group of one has bit 0x08 cleared, a larger one has it
                    // toggled.
                    const std::uint8_t* r = b.record(beam);
                    count = loadTag(r) == tagWord("beam") ? r[18] : r[10];
                }
                if (count == 1) st[29] &= std::uint8_t(~0x08);
                else st[29] ^= 0x08;
            }
            finish();
            b = editStaff(ctx);
            st = b.record(stem);
            if (st[18] & StemRec::kBeamed) {
                // The column layout can rewrite the stem, so the flipped bytes are saved and
                // copied back over its result.
                std::uint8_t flipped[StemRec::kLength];
                std::memcpy(flipped, st, sizeof flipped);
                layoutHooks().LayoutColumnForStore(&ctx, column, (flipped[18] & StemRec::kUp) ? 1 : -1);
                b = editStaff(ctx);
                st = b.record(stem);
                // The voice goes through ChangeRecordVoice before the copy. Once the copy has
                // overwritten byte 19, the difference could no longer be seen.
                if (st[19] != flipped[19]) ChangeRecordVoice(b, st, flipped[19]);
                std::memcpy(st, flipped, sizeof flipped);
            }
        }
        finish();
        return column;
    }

    st[16] = std::uint8_t(duration);
    st[17] = std::uint8_t(dots);
    const int oldFlags = st[18];
    // A stem that loses its beam also loses its beam record, and since this cuts the stream, the
    // block and the stem pointer are fetched anew.
    if ((oldFlags & StemRec::kBeamed) && !(stemFlags & StemRec::kBeamed)) {
        editSlot(ctx).stem = std::int16_t(stem);
        const int beam = FindStemBeamRecord(ctx, kEditRow);
        if (beam != kNone) RemoveStemAttachment(ctx, kEditRow, stem, beam);
        b = editStaff(ctx);
        st = b.record(stem);
    }
    const bool oldDirection = oldFlags & (StemRec::kUp | StemRec::kDown);
    const bool newDirection = stemFlags & (StemRec::kUp | StemRec::kDown);
    // If the stem gains or loses a direction, all four low bits come from the new flags; otherwise
    // only the lowest two do. Old 0x16 with new 0x09 gives 0x19 in the first case and 0x15 in the
    // second. The note count in the high bits survives both.
    if (oldDirection != newDirection) st[18] = std::uint8_t((st[18] & 0xF0) | (stemFlags & 0x0F));
    else st[18] = std::uint8_t((st[18] & ~0x03) | (stemFlags & 0x03));

    // The far end of the stretch of the beam group the change reaches along.
    int far = kNone;
    editSlot(ctx).stem = std::int16_t(stem);
    const int beam = FindStemBeamRecord(ctx, kEditRow);
    if (beam != kNone) {
        const std::uint8_t* r = b.record(beam);
        // In a continuation record byte 11 is the stem's index and byte 10 the group size: in a
        // group of 4 the last stem has index 3.
        const bool head = loadTag(r) == tagWord("beam") || r[11] == 0;
        const bool last = !head && r[11] == r[10] - 1;
        // Walks from 'sbeg' in both directions of search. Forward it stops at the first match
        // behind `from`; backward it keeps overwriting `found`, so the match nearest in front
        // remains. Stems match by beam id or by an equal byte 18. The slot's stem is changed on
        // the way and is reset further down.
        auto stemWithBeam = [&](int from, bool forward, bool sameGroup, int id) {
            int found = kNone;
            for (int off = 0; off >= 0; off = nextRecord(b, off)) {
                if (forward && off <= from) continue;
                if (!forward && off >= from) break;
                if (loadTag(b.record(off)) != kStemTag) continue;
                editSlot(ctx).stem = std::int16_t(off);
                const int other = FindStemBeamRecord(ctx, kEditRow);
                if (other == kNone) continue;
                const bool match = sameGroup ? beamIdOf(ctx, off) == id : b.record(off)[18] == st[18];
                if (!match) continue;
                found = off;
                if (forward) break;
            }
            return found;
        };
        const int id = beamIdOf(ctx, stem);
        // The first stem of a group looks forward and the last one backward, both for an equal
        // byte 18. A stem in between looks along its own group: forward if only the high half of
        // beamValue is set, backward if only the low half is. With both or neither, `far` stays
        // kNone.
        if (head) far = stemWithBeam(stem, true, false, id);
        else if (last) far = stemWithBeam(stem, false, false, id);
        else if ((beamValue & 0xF0) && !(beamValue & 0x0F)) far = stemWithBeam(stem, true, true, id);
        else if ((beamValue & 0x0F) && !(beamValue & 0xF0)) far = stemWithBeam(stem, false, true, id);
    }
    st = editStaff(ctx).record(stem);
    st[20] = std::uint8_t(st[18] & StemRec::kBeamed ? beamValue : 0);
    editSlot(ctx).column = std::int16_t(column);
    editSlot(ctx).stem = std::int16_t(stem);
    LayoutNoteHeadSides(ctx, kEditRow);
    st[5] |= RecordView::kNewlyEntered;
    // With the left button and only the high half set, the stem gets a continuation record of its
    // own, which is then attached as a beam segment.
    if (buttons.left && (beamValue & 0xF0) && !(beamValue & 0x0F)) {
        const int at = InsertStemAttachment(ctx, kEditRow, stem, kTypeBeamCont, 0, 0, 0, 0);
        if (at != kNone) layoutHooks().AttachBeamSegment(ctx, kEditRow, at, stem, false);
    }
    editSlot(ctx).column = std::int16_t(column);
    RebuildMeasureMidi(ctx, kEditRow, column);
    if (far == kNone) return column;
    const int farColumn = ColumnOfStemOffset(ctx, kEditRow, far);
    editSlot(ctx).column = std::int16_t(column);
    editSlot(ctx).stem = std::int16_t(stem);
    // Far column 300 and column 120 give 300 x 65536 + 120 = 19660920.
    return farColumn == kNone ? column : int((std::uint32_t(farColumn) << 16) | std::uint32_t(column));
}

namespace {

// An undo step around one deletion of Delete Any.
class AnyUndoStep {
public:
    // Records the state before the edit. A snapshot step takes the whole score and other levels
    // the start of their range; level 0 records nothing. Recording is switched on just for these
    // calls, so the edit itself runs with it off.
    AnyUndoStep(ScoreContext& ctx, int level) : m_header(ctx.owner), m_level(level) {
        if (m_level == kStepSnapshot) {
            RecordSnapshotUndoStep(m_header);
        } else if (m_level) {
            SetUndoRecording(m_header, 1);
            RecordEditStart(m_header, m_level);
            SetUndoRecording(m_header, 0);
        }
    }
    // Records the state after the edit. It runs on every way out of the scope, and after the
    // expression of a return statement, so the deletion has been done by then.
    ~AnyUndoStep() {
        if (m_level == kStepSnapshot) {
            RecordSnapshotUndoStep(m_header);
            return;
        }
        if (!m_level) return;
        SetUndoRecording(m_header, 1);
        if (m_level == kStepStaff) RecordCurrentStaffStep(m_header);
        else RecordSystemStep(m_header, m_level);
        SetUndoRecording(m_header, 0);
    }
    // A copy would record the end of the step a second time.
    AnyUndoStep(const AnyUndoStep&) = delete;
    AnyUndoStep& operator=(const AnyUndoStep&) = delete;

private:
    ScoreHeader* m_header;
    int m_level;
};

// The reach of the stem's ties, else a column arpeggio that spans staves takes the system.
int stemDeletionReach(StaffBlockRef b, int column, int stem) {
    const int reach = StemTieReach(b, stem);
    if (reach != kReachNone) return reach;
    // Only arpeggios between the column and this stem count. Bytes 18 and 19 are equal when the
    // arpeggio stays within one staff.
    for (int off = nextRecord(b, column); off >= 0 && off < stem; off = nextRecord(b, off))
        if (RecordTypeIndex(b.record(off)) == kTypeArpeggio && b.record(off)[18] != b.record(off)[19])
            return kReachSelection;
    return kReachNone;
}

}  // namespace

// Answers a reach, not a step level; DeleteAnyAtPoint maps the same reach to its step. The lookup
// moves the edit row's slot to the stem.
int UndoLevelForStemDeletion(ScoreContext& ctx, platform::Point pagePoint) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kReachNone;
    const int stem = SelectStemAtPoint(ctx, kEditRow, pagePoint);
    if (stem == kNone) return kReachNone;
    return stemDeletionReach(editStaff(ctx), editSlot(ctx).column, stem);
}

// A stem under the point comes first, and other records are tried only when there is none. Answers
// kNone when nothing was deleted at a stem, else 0.
int DeleteAnyAtPoint(ScoreContext& ctx, platform::Point pagePoint) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    const int stem = SelectStemAtPoint(ctx, kEditRow, pagePoint);
    if (stem != kNone) {
        // Asked before the deletion, which unlinks the glissando; the answer is needed afterwards
        // for the undo level and for relinking.
        const int glissando = layoutHooks().FindGlissandoPartner(ctx);
        const int column = editSlot(ctx).column;
        editSlot(ctx).column = std::int16_t(column);
        const int first = SelectStem(ctx, kEditRow, 0);
        // A first stem with duration bit 0x80 is a multi-measure rest. Its removal goes through
        // the system, hence the system step.
        if (first != kNone && (b.record(first)[16] & 0x80)) {
            AnyUndoStep step(ctx, kStepSystem);
            DeleteStemAtPoint(ctx, pagePoint, b.record(first)[16], 0, 0, 0, 0, 0, 0);
            return 0;
        }
        int level = kStepStaff;
        switch (stemDeletionReach(b, column, stem)) {
            case kReachNextSystem: level = kStepTwoSystems; break;
            // A tie from the previous system: the whole score is recorded rather than moving
            // the edit's start one system back.
            case kReachPreviousSystem:
            case kReachBothWays: level = kStepSnapshot; break;
            case kReachSelection: level = kStepSystem; break;
            default: break;
        }
        // A linked glissando overrides the level found from ties and arpeggio.
        if (glissando >= 1 && glissando <= 255) level = kStepSnapshot;
        int last;
        {
            AnyUndoStep step(ctx, level);
            // Tries a stem with notes, then one without, then one with notes in a grace column. A
            // form that doesn't fit answers kNone and changes nothing, so the next can follow.
            last = DeleteStemAtPoint(ctx, pagePoint, 0, 0, 0, 1, 0, 0, 0);
            if (last == kNone) last = DeleteStemAtPoint(ctx, pagePoint, 0, 0, 0, 0, 0, 0, 0);
            if (last == kNone) last = DeleteStemAtPoint(ctx, pagePoint, 0, 0, 0, 1, 0, 1, 0);
        }
        // A positive answer means that a column remains which lost a stem or a beam neighbour, and
        // the slot stands on it.
        if (last != 0 && last != kNone) layoutHooks().RelayoutColumnForStore(&ctx, editSlot(ctx).column);
        if (glissando) layoutHooks().RelinkGlissandos(ctx, kLevelScorePart);
        return last == kNone ? kNone : 0;
    }

    const std::uint8_t* found = FindAnyRecordAtPoint(ctx, kEditRow, toStaff(b, pagePoint));
    if (!found) return kNone;
    const int type = RecordTypeIndex(found);
    // DeleteLineSymbol takes a rectangle, so the point becomes a box one unit wide and high.
    const ShortRect point{std::int16_t(pagePoint.x), std::int16_t(pagePoint.y), std::int16_t(pagePoint.x + 1),
                          std::int16_t(pagePoint.y + 1)};
    switch (type) {
        case kTypeBarLine: {
            // Bar lines, key signatures and time signatures are deleted on all staves, so their
            // step covers the system, while the other types record the staff.
            AnyUndoStep step(ctx, kStepSystem);
            return DeleteBarLineAllStaves(ctx, pagePoint);
        }
        case kTypeKeySig: {
            AnyUndoStep step(ctx, kStepSystem);
            return DeleteKeySignatureAllStaves(ctx, pagePoint);
        }
        case kTypeTimeSig: {
            AnyUndoStep step(ctx, kStepSystem);
            return DeleteTimeSignatureAllStaves(ctx, pagePoint);
        }
        case kTypeClef: {
            AnyUndoStep step(ctx, kStepStaff);
            return DeleteClefAt(ctx, pagePoint);
        }
        case kTypeTuplet: {
            AnyUndoStep step(ctx, kStepStaff);
            return DeleteTupletAt(ctx, pagePoint);
        }
        case kTypeTupletCont: {
            AnyUndoStep step(ctx, kStepStaff);
            return kNone;
        }
        case kTypeDynamic: {
            AnyUndoStep step(ctx, kStepStaff);
            return DeleteDynamicAt(ctx, pagePoint);
        }
        case kTypeTempoWord: {
            AnyUndoStep step(ctx, kStepStaff);
            return DeleteTempoWordAt(ctx, pagePoint);
        }
        case kTypeRepeatMark: {
            AnyUndoStep step(ctx, kStepStaff);
            return DeleteRepeatMarkAt(ctx, pagePoint);
        }
        case kTypeTrill: case kTypeTrillCont: case kTypeSlur: case kTypeSlurCont: case kTypeHairpin:
        case kTypeHairpinCont: case kTypeRepeatSpan: case kTypeRepeatSpanCont: {
            AnyUndoStep step(ctx, kStepStaff);
            const int result = DeleteLineSymbol(ctx, point, type, 0);
            return result == kNone ? kNone : 0;
        }
        case kTypeTempoMark: {
            AnyUndoStep step(ctx, kStepStaff);
            return DeleteTempoMarkAt(ctx, pagePoint);
        }
        default: return kNone;
    }
}

int SetStemMarkAt(ScoreContext& ctx, platform::Point pagePoint, int kind, int value) {
    const int stem = markedStem(ctx, pagePoint);
    if (stem == kNone) return kNone;
    StaffBlockRef b = editStaff(ctx);
    std::uint8_t* st = b.record(stem);
    // A multi-measure rest takes no marks.
    if (st[16] & 0x80) return kNone;
    const ShortRect box = loadShortRect(st + 8);
    // The half of the stem's box that holds the point picks the side. For a box from 10 to 50 the
    // middle is 30: y = 29 stores 2, y = 30 counts as below and stores 3.
    const bool below = toStaff(b, pagePoint).y >= (box.top + box.bottom) / 2;
    const int mark = below ? 3 : 2;
    MarkField field;
    if (markField(kind, field)) {
        // Clears the pair before setting it, so the neighbouring marks in the byte stay. An accent
        // below (shift 2, value 3) turns 0x50 into 0x5C.
        st[field.byte] = std::uint8_t((st[field.byte] & ~(3 << field.shift)) | (mark << field.shift));
        // The playback amount a new mark takes (stem bytes 32 to 35).
        if (kind == kMarkStaccato) st[32] = StemMarkAmount(kStaccatoAmount);
        if (kind == kMarkTenuto) st[33] = StemMarkAmount(kTenutoAmount);
        if (kind == kMarkFermata) st[34] = StemMarkAmount(kFermataAmount);
        if (kind == kMarkAccent || kind == kMarkSoftAccent) st[35] = StemMarkAmount(kAccentAmount);
    } else if (kind == kMarkTremolo) {
        st[26] = std::uint8_t((st[26] & 0xF0) | (value & 0x0F));
    } else if (kind == kMarkDots) {
        changeDots(st, value);
    } else if (kind == kMarkTurn) {
        st[24] = below || value ? 0xC0 : 0x80;
    } else if (kind == kMarkDownBow) {
        // Both bows share the top two bits of byte 25, so setting one replaces the other. The
        // lower six bits, with the fermata, are kept.
        st[25] = std::uint8_t((st[25] & 0x3F) | (2 << 6));
    } else if (kind == kMarkUpBow) {
        st[25] = std::uint8_t((st[25] & 0x3F) | (1 << 6));
    }
    RebuildMeasureMidi(ctx, kEditRow, stem);
    return 1;
}

int SetOnlyStemMarkAt(ScoreContext& ctx, platform::Point pagePoint, int kind, int value) {
    const int stem = markedStem(ctx, pagePoint);
    if (stem == kNone) return 0;
    StaffBlockRef b = editStaff(ctx);
    std::uint8_t* st = b.record(stem);
    if (st[16] & 0x80) return kNone;
    const ShortRect box = loadShortRect(st + 8);
    const bool below = toStaff(b, pagePoint).y >= (box.top + box.bottom) / 2;
    const int mark = below ? 3 : 2;
    // Dots are a count and not one of the exclusive marks, so changing them leaves the other marks
    // in place.
    if (kind == kMarkDots) {
        changeDots(st, value);
    } else {
        // Starts from zeros and gets at most one mark, so copying it over bytes 21 to 25 removes
        // the marks that were there.
        std::uint8_t bytes[5] = {};  // 21..25
        MarkField field;
        if (markField(kind, field)) bytes[field.byte - 21] = std::uint8_t(mark << field.shift);
        else if (kind == kMarkTurn) bytes[3] = below ? 0xC0 : 0x80;
        else if (kind == kMarkDownBow) bytes[4] = 2 << 6;
        else if (kind == kMarkUpBow) bytes[4] = 1 << 6;
        std::memcpy(st + 21, bytes, sizeof bytes);
        // The tremolo is cleared as well unless it is the mark being set; the high four bits stay.
        st[26] = std::uint8_t((st[26] & 0xF0) | (kind == kMarkTremolo ? value & 0x0F : 0));
    }
    RebuildMeasureMidi(ctx, kEditRow, stem);
    return 1;
}

int ClearStemMarkAt(ScoreContext& ctx, platform::Point pagePoint, int kind, int) {
    const int stem = markedStem(ctx, pagePoint);
    if (stem == kNone) return 0;
    std::uint8_t* st = editStaff(ctx).record(stem);
    if (st[16] & 0x80) return kNone;
    MarkField field;
    // Clears both bits of the pair, whichever side the mark was on.
    if (markField(kind, field)) st[field.byte] &= std::uint8_t(~(3 << field.shift));
    else if (kind == kMarkTremolo) st[26] &= 0xF0;
    else if (kind == kMarkDots) st[17] = 0;
    else if (kind == kMarkTurn) st[24] = 0;
    else if (kind == kMarkDownBow) st[25] &= std::uint8_t(~0x80);
    else if (kind == kMarkUpBow) st[25] &= std::uint8_t(~0x40);
    RebuildMeasureMidi(ctx, kEditRow, stem);
    return 1;
}

int SetNoteAttributeAt(ScoreContext& ctx, platform::Point pagePoint, int attribute, int value) {
    StaffBlockRef b = editStaff(ctx);
    if (!b || SelectStemAtPoint(ctx, kEditRow, pagePoint) == kNone) return 0;
    const platform::Point p = toStaff(b, pagePoint);
    int note = kNone;
    // The point may select one stem while the note head belongs to another, so the stems of the
    // column are tried in turn until one has a head there.
    for (int st = SelectStem(ctx, kEditRow, 0); st != kNone && note == kNone; st = SelectStem(ctx, kEditRow, 1)) {
        SetRecordOffset(ctx, kEditRow, st);
        note = FindNoteHeadAtPoint(ctx, kEditRow, p);
        editSlot(ctx).stem = std::int16_t(st);
    }
    if (note == kNone) return 0;
    // Attribute 1 is byte 12 and any other is byte 11. tieIdsOfStem also tests byte 11, so a zero
    // there makes it pass over the note's ties.
    b.record(note)[attribute == 1 ? 12 : 11] = std::uint8_t(value);
    RebuildMeasureMidi(ctx, kEditRow, note);
    return 1;
}

int ClearNoteAttributeAt(ScoreContext& ctx, platform::Point pagePoint, int attribute) {
    StaffBlockRef b = editStaff(ctx);
    if (!b || SelectStemAtPoint(ctx, kEditRow, pagePoint) == kNone) return 0;
    const platform::Point p = toStaff(b, pagePoint);
    // Unlike the setter, this looks for the head only at the stem that the hit test picks, and
    // answers 0 if it finds none.
    if (HitTestColumnStems(ctx, kEditRow, p, 0) <= 0) return 0;
    const int note = FindNoteHeadAtPoint(ctx, kEditRow, p);
    if (note == kNone) return 0;
    b.record(note)[attribute == 1 ? 12 : 11] = 0;
    RebuildMeasureMidi(ctx, kEditRow, note);
    return 1;
}

}  // namespace store
