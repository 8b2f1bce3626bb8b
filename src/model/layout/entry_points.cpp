// Entry points for callers holding a score context.
#include "model/layout/entry_points.h"

#include "model/column_cursor.h"
#include "model/layout/layout_common.h"
#include "model/layout/layout_hooks.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "platform/app_settings.h"
#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"

namespace model {

using namespace layout;

namespace {

using store::kEditRow;
// InsertTieRecordAt creates a record of this length and RemoveTieById lowers saved cursor offsets
// by it, so both depend on the one value.
constexpr int kTieRecordSize = 42;
constexpr std::uint8_t kSoundToneOption = 0x80;  // byte 38 of the document settings

// Can still yield null when there is no current score context, so each caller tests the result
// before using it.
store::ScoreContext* contextOr(store::ScoreContext* c) {
    return c ? c : store::CurrentScoreContext(store::GetCurrentScoreHeader());
}

}  // namespace

ScoreModel* FindScoreModel(store::ScoreContext* context) {
    store::ScoreContext* ctx = contextOr(context);
    return ctx ? layoutServices().FindScoreModel(ctx) : nullptr;
}

int CountScoreStaves(store::ScoreContext* context, int row) {
    ScoreModel* model = FindScoreModel(context);
    if (!model) return 0;
    ScoreScanner scanner(model, row);
    return scanner.CountAllStaves();
}

int InsertTieForStore(store::ScoreContext* context, int firstNote, int secondNote, int direction, int* result) {
    ScoreModel* model = FindScoreModel(context);
    if (!model) return -1;
    NotePositionIterator first, second;
    first.InitAt(model, kEditRow, firstNote);
    // Every negative offset, not just -1, leaves the second iterator cleared instead of placed on
    // a note.
    if (secondNote >= 0) second.InitAt(model, kEditRow, secondNote);
    else second.Clear();
    return layoutServices().InsertTie(*model, first, second, direction, result);
}

int LayoutColumnForStore(store::ScoreContext* context, int column, int direction) {
    ScoreModel* model = FindScoreModel(context);
    if (!model) return -1;
    const int mode = direction == -1 ? 2 : direction == 1 ? 3 : 1;
    return model->LayoutColumnStemsAndBeams(column, mode, kEditRow);
}

int ShapeCurveForStore(store::ScoreContext* context, int offset, int position, int a, int b, int c, int d, int e) {
    ScoreModel* model = FindScoreModel(context);
    if (!model) return -1;
    return layoutServices().ShapeCurveRecord(*model, offset, position, a, b, c, d, e);
}

int LayoutSlurForStore(store::ScoreContext* context, int slur, int continuation, const store::ShortRect& area,
                       int side, const store::ShortRect* ends) {
    ScoreModel* model = FindScoreModel(context);
    if (!model) return -1;
    return model->LayoutSlurCurve(slur, continuation, area, side, ends, nullptr);
}

int RelayoutColumnForStore(store::ScoreContext* context, int column) {
    ScoreModel* model = FindScoreModel(context);
    if (!model) return -1;
    return model->RelayoutNoteColumn(column, 1, kEditRow, 0);
}

int PlaceClefForStore(store::ScoreContext* context, int offset, int xOffset, int row) {
    ScoreModel* model = FindScoreModel(context);
    // The second argument selects the kind of sign: 0 for a clef, 1 for a key signature, 2 for a
    // time signature. The three functions differ in nothing else.
    return model ? layoutServices().PlaceSignRecord(*model, 0, offset, xOffset, row) : -1;
}

int PlaceKeySignatureForStore(store::ScoreContext* context, int offset, int xOffset, int row) {
    ScoreModel* model = FindScoreModel(context);
    return model ? layoutServices().PlaceSignRecord(*model, 1, offset, xOffset, row) : -1;
}

int PlaceTimeSignatureForStore(store::ScoreContext* context, int offset, int xOffset, int row) {
    ScoreModel* model = FindScoreModel(context);
    return model ? layoutServices().PlaceSignRecord(*model, 2, offset, xOffset, row) : -1;
}

int InsertTieRecordAt(store::ScoreContext*, int offset, int flags) {
    store::ScoreContext* ctx = contextOr(nullptr);
    if (!ctx) return -1;
    store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
    if (!b || !store::streams::tagAt(b, offset, kNote)) return -1;
    const int length = store::NoteGroupLength(b.record(offset), b.sendRecord());
    if (length <= 0) return -1;
    // The tie goes behind the whole note group, not just behind the note record. A note at 300
    // with a group of 60 bytes puts the tie at 360.
    const int at = offset + length;
    // The cursor has to land exactly on the requested offset. Any other answer ends the call
    // before something is inserted in the wrong place.
    if (store::SetRecordOffset(*ctx, kEditRow, at) != at) return -1;
    // Only the low byte counts: flags 0x10F give 15 and a continuation record, while 0x110 give 16
    // and a beginning record.
    const int type = (flags & 0xFF) < 16 ? store::kTypeTieCont : store::kTypeTie;
    std::uint8_t* r = store::InsertRecordAtCursor(*ctx, kEditRow, kTieRecordSize, type);
    return r ? at : -1;
}

int InsertTieRecordAtPoint(store::ScoreContext* context, platform::Point pagePoint, int flags) {
    ScoreModel* model = FindScoreModel(context);
    if (!model) return -1;
    CStemCursor stem(model, kEditRow, -1);
    const int note = stem.HitTestNote(pagePoint.x, pagePoint.y);
    return note < 0 ? -1 : InsertTieRecordAt(context, note, flags);
}

int RemoveTieRecords(store::ScoreContext* context, int row, std::uint16_t tieId) {
    store::ScoreContext* ctx = contextOr(context);
    if (!ctx) return 0;
    store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, row);
    if (!b) return 0;
    int removed = 0, lastNote = -1;
    // The bits of `removed` are 1 for the beginning and 2 for the continuation. The walk ends at 3
    // or at the end of the staff, so repeated records of one half are removed too until the other
    // half turns up.
    for (int off = 0; off >= 0 && removed != 3;) {
        const store::TagWord t = tagAt(b, off);
        const bool begin = t == kTieb, cont = t == kTieCont;
        // Tie records follow their note, so the last note passed is the one whose tie marks must
        // change.
        if (t == kNote) lastNote = off;
        // The removal is the last condition: when it fails, the note keeps its marks and the walk
        // moves on to the next record.
        if ((begin || cont) && store::CurveRec(b.record(off)).linkId() == tieId && store::RemoveRecordAt(b, off) > 0) {
            removed |= begin ? 1 : 2;
            if (lastNote >= 0) {
                // The note loses the tie's start (high nibble) or end (low nibble).
                const store::NoteRec note(b.record(lastNote));
                // The mask keeps the half that is not being removed. With tie bits 0x11, removing
                // the beginning leaves 0x01 and removing the continuation leaves 0x10.
                note.setTieBits(std::uint8_t(note.tieBits() & (begin ? 0x0F : 0xF0)));
                layoutServices().CreateMidiOfMeasure(*ctx, row, -lastNote);
            }
            continue;  // the record after the removed one now stands at `off`
        }
        off = store::streams::nextRecord(b, off);
    }
    return removed;
}

int RemoveTieById(store::ScoreContext* context, std::uint16_t tieId) {
    store::ScoreContext* ctx = contextOr(context);
    if (!ctx) return 0;
    ScoreEngine engine(store::GetCurrentScoreHeader(), ctx);
    const int part = engine.GetRowPartIndex(kEditRow), page = engine.GetRowPageIndex(kEditRow);
    const int system = engine.GetRowSystemIndex(kEditRow), staff = engine.GetRowStaffIndex(kEditRow);
    // All four indices are needed for the way back, so the call gives up here, before anything has
    // been removed.
    if (part < 0 || page < 0 || system < 0 || staff < 0) return 0;
    // The staff's index may differ between systems, so the neighbouring staff is found by its part
    // reference instead.
    const int reference = engine.GetStaffPartRef(kEditRow, staff);
    store::streams::RowStaff rs = store::streams::rowStaff(*ctx, kEditRow);
    if (!rs) return 0;
    // Copied now, because the selections below move row 0 away from this note.
    const int column = rs.slot->column, stem = rs.slot->stem, note = rs.slot->note;
    const int removed = RemoveTieRecords(ctx, kEditRow, tieId);
    // Exactly one half was found, so the other is looked for next door. After 0 there is nothing
    // to follow, and after 3 both halves are already gone.
    if (removed == 1 || removed == 2) {
        bool there = false;
        if (removed == 1) {
            // A beginning without its continuation points forward: to the next system of the page
            // or, failing that, to the first system of the next page.
            there = engine.SelectRowSystem(kEditRow, store::kSelectNext) ||
                    (engine.SelectRowPage(kEditRow, page + 1) && engine.SelectRowSystem(kEditRow, 0));
        } else if (system > 0) {
            // A continuation alone points backward, to the system before this one or, from the
            // first system, to the last system of the previous page.
            there = engine.SelectRowSystem(kEditRow, system - 1);
        } else if (page > 0 && engine.SelectRowPage(kEditRow, page - 1)) {
            there = engine.SelectRowSystem(kEditRow, engine.GetRowSystemCount(kEditRow) - 1);
        }
        // Failing to find the other half is not reported. The return value depends on putting row
        // 0 back.
        if (there && engine.SelectStaffByPartRef(kEditRow, reference) >= 0) RemoveTieRecords(ctx, kEditRow, tieId);
    }
    // Restored from the outside in, since each index counts within the level selected before it.
    if (!engine.SelectRowPart(kEditRow, part) || !engine.SelectRowPage(kEditRow, page) ||
        !engine.SelectRowSystem(kEditRow, system) || !engine.SelectRowStaff(kEditRow, staff))
        return 0;
    store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
    // The offsets were saved before the removal. If no note stands at the old place any more, all
    // three are lowered by one tie record, so a note offset of 500 becomes 458.
    const bool stays = store::streams::tagAt(b, note, kNote);
    const int shift = stays ? 0 : kTieRecordSize;
    // A 0 from here on means that the cursor could not be restored; the tie records may already
    // have been removed.
    if (store::SetCursorToNote(*ctx, kEditRow, column - shift, stem - shift, note - shift) <= 0) return 0;
    return store::SetRecordOffset(*ctx, kEditRow, note - shift) == note - shift ? 1 : 0;
}

bool IsInsertToneEnabled(ScoreModel* model) {
    if (!model) return false;
    return (platform::programSettings().enfDocument.u8(38) & kSoundToneOption) &&
           layoutServices().NoteInsertionInProgress(*model);
}

}  // namespace model
