// Click handlers of the symbols that span notes: ties from a note to the next note of its pitch,
// tuplets, hairpins, slurs and trills over a dragged rectangle.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "model/column_cursor.h"
#include "model/layout/entry_points.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "model/tie_insertion.h"
#include "platform/app_settings.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/midi_sync.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/spanners.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "view/click_dispatch.h"
#include "view/click_spans.h"
#include "view/click_undo.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"

namespace view {
namespace {

using namespace edit_mode;
namespace streams = store::streams;

using store::kEditRow;
// The hairpin handler tests the command against this value alone, so a call with a different
// command is handled as a decrescendo.
constexpr int kCrescendoHairpin = 16504;
constexpr int kMiddleLineStep = 132;  // the automatic side: below for a note under it
// Document settings: the hairpin levels and the trill setting new records take.
constexpr int kCrescendoBeginLevel = 49, kCrescendoEndLevel = 50, kDecrescendoEndLevel = 51,
              kDecrescendoBeginLevel = 52, kDefaultTrillSetting = 98;

// One palette command and the two numbers passed on to store::InsertTuplet as its count and normal
// arguments.
struct TupletEntry {
    int command, count, normal;
};
// The entry with count 0 is a placeholder: InsertTupletAtPoint then takes both numbers from the
// palette's custom values, so a fixed tuplet needs a count other than 0.
constexpr TupletEntry kTuplets[] = {{16498, 2, 3}, {16499, 3, 2}, {16500, 4, 3}, {16501, 5, 4},
                                    {16502, 6, 4}, {16561, 7, 2}, {16503, 0, 0}};

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536 and
// throw a box edge to the opposite side.
std::int16_t i16(int v) { return std::int16_t(std::clamp(v, -32768, 32767)); }

// The notes of the stem that holds the note at `note`, in stream order.
std::vector<int> notesOfStem(store::StaffBlockRef b, int note) {
    // The walk runs forward from the start of the block, so the last stem met at or before the
    // note is its owner. It stays -1 when no stem precedes the note, and the result is then empty.
    int stem = -1;
    for (int off = 0; off >= 0 && off <= note; off = streams::nextRecord(b, off))
        if (streams::tagAt(b, off, store::tagWord("stem"))) stem = off;
    std::vector<int> notes;
    if (stem < 0) return notes;
    // Starting again from the stem rather than from the clicked note also picks up the notes that
    // stand before it. Records with other tags, such as ties between the notes, are stepped over;
    // the next stem, a column or 'send' ends the group.
    for (int off = streams::nextRecord(b, stem); off >= 0; off = streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (t == store::tagWord("not~")) notes.push_back(off);
        else if (t == store::tagWord("stem") || streams::isColumnTag(t) || t == store::tagWord("send")) break;
    }
    return notes;
}

// The 'tieb' (start) or 'tie-' (end) record that follows the note: its offset or -1.
int tieRecordOfNote(store::StaffBlockRef b, int note, bool start) {
    const store::TagWord wanted = store::tagWord(start ? "tieb" : "tie-");
    // Both kinds of tie record and further notes are passed over, so a wanted record is found
    // behind a tie of the other kind. The first record with a different tag ends the search with
    // -1.
    for (int off = streams::nextRecord(b, note); off >= 0; off = streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (t == wanted) return off;
        if (t != store::tagWord("tieb") && t != store::tagWord("tie-") && t != store::tagWord("not~")) break;
    }
    return -1;
}

// Looks at top-level records alone, which is enough for columns. ColumnsInRect uses the answer to
// leave an existing selection untouched.
bool hasSelectedColumn(store::StaffBlockRef b) {
    for (int off = 0; off >= 0; off = streams::nextTopLevel(b, off)) {
        const store::RecordView r(b.record(off));
        if (r.tag() == store::tagWord("vrte") && r.isSelected()) return true;
    }
    return false;
}

}  // namespace

// Returns 0 without touching the stream when the offset is not on a note; otherwise the result of
// the insertion, which InsertTieAtPoint adds up. A negative sign stands for the right button.
// Without the automatic side the sign alone picks below or above.
int ClickInsertTie(model::ScoreModel& model, int startNote, int sign, bool automatic) {
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    if (!b || !streams::tagAt(b, startNote, store::tagWord("not~"))) return 0;
    int side = sign >= 0 ? model::kTieBelow : model::kTieAbove;
    if (automatic) {
        // The right button turns the automatic side over.
        const bool below = store::NoteRec(b.record(startNote)).step() < kMiddleLineStep;
        // The left button leaves the choice to the insertion. The right button works the side out
        // here in order to reverse it: a note at step 120 is under 132, would get its tie below,
        // and so gets kTieAbove.
        side = sign >= 0 ? model::kTieByPlace : below ? model::kTieAbove : model::kTieBelow;
    }
    return model::InsertTieToNextNote(model, startNote, side);
}

// Gathers the notes first, then works out how far the undo step must reach, and opens that step
// before the first change. The returns above the step leave without an undo record.
ClickResult ClickDispatch::InsertTieAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    const std::uint32_t mode = m_palette.EditMode();
    const int sign = m_buttons.right ? -1 : 1;
    model::CStemCursor cursor(&m_model, kEditRow, -1);
    // The hit test also places the edit row on the note it finds, and the removal further down
    // relies on that position.
    const int note = cursor.HitTestNote(p.x, p.y);
    if (note < 0) return kClickNothing;
    std::vector<int> notes{note};
    // The multiple tie command widens the click from one note to the whole chord; the loops below
    // treat both cases alike.
    if (command == kMultipleTie) notes = notesOfStem(m_model.GetRowStaffBlock(kEditRow), note);
    // A tie taken away at its end may start in the previous system: the step then takes that
    // system and this one (a tie taken at its start reaches into the next one).
    UndoReach reach{kUndoStaffAndNext, {}};
    // This pass only reads. The reach has to be known when the undo step is constructed, because
    // the removal itself would destroy the tie bits it is derived from.
    if (mode & kDeleteByGroup) {
        store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
        bool back = false, on = false;
        for (int n : notes) {
            // A value above 15 has a bit in the high half, which marks a tie starting at the note;
            // the low half marks one ending there. The start is preferred here just as in the
            // removal loop, so the reach matches the tie that will really go.
            const std::uint8_t bits = store::NoteRec(b.record(n)).tieBits();
            if (bits > 15) on = true;
            else if (store::NoteTieReach(b.record(n)) == store::kReachPreviousSystem) back = true;
        }
        // With a chord both cases can occur in one click: one note loses a tie that starts on it,
        // another a tie that came from the previous system. The step must then cover both
        // directions.
        if (back) reach = UndoReachOf(m_model, on ? store::kReachBothWays : store::kReachPreviousSystem);
    }
    UndoStep undo(m_model, reach);
    // From the last note up: a record inserted after a note moves only the notes after it.
    std::reverse(notes.begin(), notes.end());
    int done = 0;
    if (mode & (kInsert | kChange)) {
        for (int n : notes) done += ClickInsertTie(m_model, n, sign, true);
        if (done && (mode & kShowHidden)) {
            store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
            for (int n : notes)
                if (const int off = tieRecordOfNote(b, n, true); off > 0) store::RecordView(b.record(off)).setHidden(true);
        }
    } else if (mode & kDeleteByGroup) {
        for (int n : notes) {
            store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
            // The bits choose the record to look for: 0x13 is above 15, so the 'tieb' is taken
            // although a tie also ends here; 0x03 leads to the 'tie-'; 0 gives -1 and the note is
            // skipped.
            const std::uint8_t bits = store::NoteRec(b.record(n)).tieBits();
            const int tie = bits > 15 ? tieRecordOfNote(b, n, true) : (bits & 0x0F) ? tieRecordOfNote(b, n, false) : -1;
            if (tie < 0) continue;
            // Row 0 stands on the clicked note since the hit test; the removal puts it back there.
            done += model::RemoveTieById(ctx, store::CurveRec(b.record(tie)).linkId());
        }
    }
    return undo.close(done ? kClickWider : kClickNothing);
}

// Handles inserting and deleting; a change mode without insert falls through to the end and closes
// the step as nothing. An unknown command is refused before an undo step is opened.
ClickResult ClickDispatch::InsertTupletAtPoint(int command, const platform::Rect& rect) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    const TupletEntry* entry = nullptr;
    for (const TupletEntry& t : kTuplets)
        if (t.command == command) entry = &t;
    if (!entry) return kClickRefused;
    int count = entry->count, normal = entry->normal;
    // A single test on the count replaces both numbers, so a custom count is not combined with a
    // normal value from the table.
    if (count == 0) count = m_palette.CustomValues().groupDivisions, normal = m_palette.CustomValues().groupValue;
    // Sorting the edges loses the direction of the drag, so the original rect is still needed
    // after this line.
    const platform::Rect r = NormalisedRect(rect);
    const std::uint32_t mode = m_palette.EditMode();
    UndoStep undo(m_model, kUndoStaffBlock);
    if (mode & kInsert) {
        const int tuplet = store::InsertTuplet(*ctx, ToShortRect(r), count, normal);
        if (tuplet < 0) return undo.close(kClickNothing);
        store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
        const store::TupletRec t(b.record(tuplet));
        t.setAnchorDx(0);
        // Dragged downwards: the bracket goes below.
        t.setBelow(!(rect.top < rect.bottom));
        if (mode & kShowHidden) t.setHidden(true);
        // The new bracket is laid out on its own once its fields are set, and then the brackets of
        // the whole row are arranged with it among them.
        m_model.LayoutTupletBracket(tuplet);
        m_model.RelayoutTupletBrackets(kEditRow);
        return undo.close(kClickStaff);
    }
    if (mode & kDeleteByGroup) {
        // Deleting uses a single point, the upper left corner of the sorted rectangle, and not the
        // dragged area.
        if (store::DeleteTupletAt(*ctx, {r.left, r.top}) < 0) return undo.close(kClickNothing);
        m_model.RelayoutTupletBrackets(kEditRow);
        return undo.close(kClickStaff);
    }
    return undo.close(kClickNothing);
}

ClickResult ClickDispatch::InsertHairpinAtPoint(int command, const platform::Rect& rect) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    const int subtype = command == kCrescendoHairpin ? 1 : 2;
    // Must be read from the unsorted rect. A level drag, with bottom equal to top, counts as
    // downwards.
    const bool downwards = rect.bottom >= rect.top;
    const store::ShortRect area = ToShortRect(NormalisedRect(rect));
    const std::uint32_t mode = m_palette.EditMode();
    UndoStep undo(m_model, kUndoStaffBlock);
    ClickResult result = kClickNothing;
    if (mode & (kInsert | kChange)) {
        // Marks the columns under the drag for the line insertion or replacement that follows. The
        // marks last until this block ends, so the object has to be declared before the call and
        // stay alive through it.
        ColumnsInRect columns(m_model, rect);
        const int pair = (mode & kInsert) ? store::InsertLineSymbol(*ctx, area, store::kTypeHairpin, subtype, false,
                                                                     false, downwards)
                                          : store::ReplaceLineSymbol(*ctx, area, store::kTypeHairpin, subtype, false);
        // A positive result packs two record offsets: the low 16 bits hold the first, the high 16
        // the second. For 0x01200040 the hairpin begins at 0x40 and ends at 0x120. The block is
        // fetched after the call because the stream has changed.
        if (pair > 0) {
            const platform::EnfDocumentSettings& settings = platform::programSettings().enfDocument;
            store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
            const int first = pair & 0xFFFF, second = int(std::uint32_t(pair) >> 16);
            const bool crescendo = subtype == 1;
            // The begin and end levels come from different settings for the two directions: 49 and
            // 50 for a crescendo, 52 and 51 for a decrescendo.
            store::HairpinRec(b.record(first)).setAmount(settings.u8(crescendo ? kCrescendoBeginLevel : kDecrescendoBeginLevel));
            store::HairpinRec(b.record(second)).setAmount(settings.u8(crescendo ? kCrescendoEndLevel : kDecrescendoEndLevel));
            for (int off : {first, second}) {
                store::RecordView(b.record(off)).setAnchorDx(0);
                if (mode & kShowHidden) store::RecordView(b.record(off)).setHidden(true);
            }
            result = (mode & kInsert) ? kClickRecord : kClickStaff;
        }
    } else if (mode & kDeleteByGroup) {
        if (store::DeleteLineSymbol(*ctx, area, store::kTypeHairpin, subtype) >= 0) result = kClickStaff;
    }
    // Insert, change and delete share this step, so it stands after the branches and is still
    // covered by the open undo step.
    if (result > 0) m_model.RemoveControllersAt(kEditRow, 1);
    return undo.close(result);
}

// Inserting and replacing need a second stage that the hairpin lacks: the curve is computed from
// the box of the new record, and a failure there takes the slur out again.
ClickResult ClickDispatch::InsertSlurAtPoint(int, const platform::Rect& rect) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    const store::ShortRect area = ToShortRect(NormalisedRect(rect));
    const std::uint32_t mode = m_palette.EditMode();
    UndoStep undo(m_model, kUndoStaffBlock);
    if (mode & (kInsert | kChange)) {
        int pair;
        {
            // The inner block ends the life of this object right after the stream call, so the
            // temporary selection is gone before the curve is laid out and on each return below.
            ColumnsInRect columns(m_model, rect);
            pair = (mode & kInsert) ? store::InsertLineSymbol(*ctx, area, store::kTypeSlur, 0, true, false, false)
                                    : store::ReplaceLineSymbol(*ctx, area, store::kTypeSlur, 0, true);
        }
        if (pair <= 0) return undo.close(kClickNothing);
        store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
        const int first = pair & 0xFFFF, second = int(std::uint32_t(pair) >> 16);
        // Checks that the low half really points at a slur start before its fields are written; a
        // record of another kind would be overwritten with slur data.
        if (!streams::tagAt(b, first, store::tagWord("slur"))) return undo.close(kClickNothing);
        store::RecordView(b.record(first)).setAnchorDx(0);
        if (mode & kShowHidden) store::RecordView(b.record(first)).setHidden(true);
        const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
        // The slur spans the columns the insertion took, wherever over the staff it was dragged.
        const store::ShortRect spanned = store::RecordView(b.record(first)).box();
        // The height allowed runs from four staff heights above the staff origin to five below it:
        // with a height of 32 that is -128 to 160. Left and right come from the record's own box.
        const store::ShortRect staffArea{spanned.left, i16(-4 * m.height), spanned.right, i16(5 * m.height)};
        // Dragged downwards the slur arches above the notes.
        const int side = rect.top < rect.bottom ? -1 : 1;
        // A negative result means that no curve was found. The slur is then deleted through the
        // same area, so no record without a curve stays in the staff, and the click reports
        // nothing.
        if (m_model.LayoutSlurCurve(first, second, staffArea, side, nullptr, nullptr) < 0) {
            store::DeleteLineSymbol(*ctx, area, store::kTypeSlur, 0);
            return undo.close(kClickNothing);
        }
        return undo.close(kClickStaff);
    }
    if (mode & kDeleteByGroup)
        return undo.close(store::DeleteLineSymbol(*ctx, area, store::kTypeSlur, 0) >= 0 ? kClickStaff : kClickNothing);
    return undo.close(kClickNothing);
}

// Takes the packed pair of a line insertion, trill in the low half and continuation in the high
// half. Returns the trill's offset, or -1 when there is no block or the low half is not on a
// 'tril' record. Fields such as the style and box must be set beforehand, as they are the input
// here.
int LayoutTrillRecord(model::ScoreModel& model, int pair) {
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    const int trill = pair & 0xFFFF, cont = int(std::uint32_t(pair) >> 16);
    if (!b || !streams::tagAt(b, trill, store::tagWord("tril"))) return -1;
    const model::StaffMetrics m = model::ComputeStaffMetrics(model, kEditRow, nullptr);
    const model::GlyphPainter glyphs(m);
    const store::TrillRec t(b.record(trill));
    int glyph = 70;
    // The values match those of trillAccidentalOf: 2 sharp, 4 flat, 6 natural. The plain value 1
    // and the rest keep the default glyph.
    switch (t.style() & 7) {
    case 2: glyph = 71; break;
    case 4: glyph = 72; break;
    case 6: glyph = 73; break;
    default: break;
    }
    const platform::Point size = glyphs.GetGlyphSize(glyph);
    store::ShortRect box = t.box();
    // A box without extent is a bare point, and the glyph is centred on it. The right edge is
    // counted from the new left one so that an odd size is not cut: left 100 and width 15 give 93
    // to 108.
    if (box.left == box.right && box.top == box.bottom) {
        box = {i16(box.left - size.x / 2), i16(box.top - size.y / 2), i16(box.left - size.x / 2 + size.x),
               i16(box.top - size.y / 2 + size.y)};
    } else {
        // A box with extent keeps its upper left corner and is only ever enlarged, to at least the
        // size of the glyph, so a long trill keeps its width.
        box.right = std::max<std::int16_t>(box.right, i16(box.left + size.x));
        box.bottom = std::max<std::int16_t>(box.bottom, i16(box.top + size.y));
    }
    const int s = m.lineSpacing;
    // Shifts the box so that its bottom lands on the given height and its own height is kept: -10
    // to 6 lifted to -8 becomes -24 to -8. The distance must be taken before the bottom is
    // overwritten.
    const auto lift = [&](int bottom) {
        const int dy = box.bottom - bottom;
        box.top = i16(box.top - dy);
        box.bottom = i16(bottom);
    };
    // Heights grow downwards from the staff origin, so this keeps the trill at least one line
    // spacing above it before the stems are looked at.
    if (box.bottom > -s) lift(-s);
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
        if (!streams::tagAt(b, off, store::tagWord("stem"))) continue;
        const store::ShortRect st = store::RecordView(b.record(off)).box();
        // Each test uses the box as lifted so far, and touching edges count as overlap. With a
        // spacing of 8, a stem whose top is at -20 moves the bottom of the box to -28.
        if (st.left <= box.right && st.right >= box.left && st.top <= box.bottom && st.bottom >= box.top)
            lift(st.top - s);
    }
    t.setBox(box);
    // A high half of 0 means that there is no continuation. Otherwise both records get the same
    // box and anchor offset, so the two ends agree.
    if (cont > 0 && cont != trill) {
        const store::TrillContRec end(b.record(cont));
        end.setBox(box);
        end.setAnchorDx(t.anchorDx());
    }
    return trill;
}

namespace {

// Note accidental codes as the trill's style bits (low three) and an ornament's bits 1-3 show them.
constexpr std::uint8_t kNoteSharp = 0x80, kNoteFlat = 0x20, kNoteNatural = 0x08, kNoteAccidentalBits = 0xF8;
// The plain trill is a set bit and not zero, so taking an accidental away writes 1 into the low
// style bits.
constexpr std::uint8_t kTrillPlain = 1;
constexpr std::uint8_t kOrnamentAccidentalMask = 0x0E;

// The mask drops the low three bits of the code: 0x83 is read as 0x80 and gives 2. The remaining
// bits must equal one constant exactly; a combination such as 0xA0 gives the plain trill.
std::uint8_t trillAccidentalOf(int code) {
    switch (code & kNoteAccidentalBits) {
    case kNoteSharp: return 2;
    case kNoteFlat: return 4;
    case kNoteNatural: return 6;
    default: return kTrillPlain;
    }
}

// Reads the same codes as the trill version but returns one separate bit for each accidental, so a
// natural is 0x08 here and 6 there. No accidental is 0.
std::uint8_t ornamentAccidentalOf(int code) {
    switch (code & kNoteAccidentalBits) {
    case kNoteSharp: return 0x02;
    case kNoteFlat: return 0x04;
    case kNoteNatural: return 0x08;
    default: return 0;
    }
}

}  // namespace

// Returns the trill and its continuation packed as LayoutTrillRecord expects them, or -1 when no
// trill is hit. The box is not recomputed here, so the glyph size for the new accidental is left
// to a layout by the caller.
int SetTrillAccidentalAtPoint(model::ScoreModel& model, bool remove, int code, platform::Point pagePoint) {
    store::ScoreContext* ctx = model.GetContext();
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    if (!ctx || !b) return -1;
    platform::Point origin;
    model.GetStaffOrigin(origin, kEditRow);
    const platform::Point local{pagePoint.x - origin.x, pagePoint.y - origin.y};
    if (!store::FindRecordAtPoint(*ctx, kEditRow, local, store::kTypeTrill)) return -1;
    // The search reports just whether something was hit; the offset is read back as the current
    // record of the row, so nothing may move that position in between.
    const int trill = store::CurrentRecordOffset(*ctx, kEditRow);
    if (trill < 0 || !streams::tagAt(b, trill, store::tagWord("tril"))) return -1;
    const std::uint16_t id = store::TrillRec(b.record(trill)).linkId();
    int cont = -1;
    // The continuation belongs to the trill through the shared link id, since other trills may
    // have 'tri-' records in the same stretch. The first match after the trill ends the loop.
    for (int off = streams::nextRecord(b, trill); off >= 0 && cont < 0; off = streams::nextRecord(b, off))
        if (streams::tagAt(b, off, store::tagWord("tri-")) && store::TrillRec(b.record(off)).linkId() == id) cont = off;
    const std::uint8_t bits = remove ? kTrillPlain : trillAccidentalOf(code);
    const store::TrillRec t(b.record(trill));
    // Replaces the low three bits and keeps the rest: style 0x19 with a flat becomes 0x18 | 4,
    // which is 0x1C. The continuation then copies the finished style, and the MIDI data is rebuilt
    // after both are written.
    t.setStyle(std::uint8_t((t.style() & ~7) | bits));
    if (cont >= 0) store::TrillContRec(b.record(cont)).setStyle(t.style());
    store::RebuildStaffMidi(*ctx, kEditRow);
    return trill | (cont >= 0 ? cont << 16 : 0);
}

// Works on the ornament of the non-rest stem whose middle is closest in height to the click.
// Returns the offset of that stem, or -1 when there is no column, no such stem or no ornament on
// it.
int SetOrnamentAccidentalAtPoint(model::ScoreModel& model, bool remove, int code, platform::Point pagePoint) {
    store::ScoreContext* ctx = model.GetContext();
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    if (!ctx || !b) return -1;
    const int column = store::FindColumnAtX(*ctx, kEditRow, pagePoint);
    if (column <= 0) return -1;
    platform::Point origin;
    model.GetStaffOrigin(origin, kEditRow);
    const int y = pagePoint.y - origin.y;
    int nearest = -1, distance = 0;
    for (int off = streams::nextRecord(b, column); off >= 0; off = streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        // Keeps the search inside the clicked column: the next column ends it, and so does the
        // first record whose type index reaches kTypeDynamic.
        if (streams::isColumnTag(t) || store::RecordTypeIndex(b.record(off)) >= store::kTypeDynamic) break;
        if (t != store::tagWord("stem") || store::StemRec(b.record(off)).isRest()) continue;
        const store::ShortRect box = store::RecordView(b.record(off)).box();
        // The 1 rounds the middle of an odd sum up when the sum is positive: 10 and 21 give 16. At
        // equal distance the stem met first stays chosen, because the test below is strict.
        const int d = std::abs((box.top + box.bottom + 1) / 2 - y);
        if (nearest < 0 || d < distance) nearest = off, distance = d;
    }
    if (nearest < 0) return -1;
    using Stem = store::StemRec;
    // Pairs the getter and setter of one ornament, so that the loop below can treat the three
    // alike.
    struct Ornament {
        std::uint8_t (Stem::*get)() const;
        void (Stem::*set)(std::uint8_t) const;
    };
    static constexpr Ornament kOrnaments[] = {
        {&Stem::turn, &Stem::setTurn},
        {&Stem::mordent, &Stem::setMordent},
        {&Stem::invertedMordent, &Stem::setInvertedMordent}};
    const Stem stem(b.record(nearest));
    // The table order decides when a stem carries several ornaments: turn, then mordent, then
    // inverted mordent. The first one present is changed and the others stay as they are.
    for (const Ornament& o : kOrnaments) {
        const std::uint8_t mark = (stem.*o.get)();
        if (mark == 0) continue;
        // Removal clears just the accidental bits and keeps the others, so a mark of 0x13 becomes
        // 0x11 and the ornament itself stays. With a flat the same mark becomes 0x15.
        const std::uint8_t bits = remove ? 0 : ornamentAccidentalOf(code);
        (stem.*o.set)(std::uint8_t((mark & ~kOrnamentAccidentalMask) | bits));
        store::RebuildMeasureMidi(*ctx, kEditRow, nearest);
        return nearest;
    }
    return -1;
}

ClickResult ClickDispatch::InsertTrillAtPoint(int, const platform::Rect& rect) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    const std::uint32_t mode = m_palette.EditMode();
    platform::Rect r = NormalisedRect(rect);
    const std::uint8_t setting = platform::programSettings().enfDocument.u8(kDefaultTrillSetting);
    UndoStep undo(m_model, kUndoStaffBlock);
    if (mode & kInsert) {
        model::CStemCursor stem(&m_model, kEditRow, -1);
        if (stem.FindStemAtPoint({r.left, r.top}) < 0) return undo.close(kClickNothing);
        // The trill is handed over two line spacings to the left, so its start takes the stem
        // before it in x order, and is moved back afterwards.
        const int s = model::ComputeStaffMetrics(m_model, kEditRow, nullptr).lineSpacing;
        // Decided before the edges move. With a spacing of 8, a drag from 100 to 150 is handed
        // over as 84 to 134, while one from 100 to 110 keeps its right edge and becomes 84 to 110.
        const bool wide = r.width() > 2 * s;
        r.left -= 2 * s;
        if (wide) r.right -= 2 * s;
        const int pair = store::InsertLineSymbol(*ctx, ToShortRect(r), store::kTypeTrill, 1, true, false, false);
        if (pair <= 0) return undo.close(kClickNothing);
        store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
        const int trill = pair & 0xFFFF;
        const store::TrillRec t(b.record(trill));
        t.setAnchorDx(0);
        t.setPlayback(setting);
        store::ShortRect box = t.box();
        box.left = i16(box.left + 2 * s);
        // Undoes the shift for the edges that were moved. In the narrow case the right edge
        // stayed, so it is just kept from falling left of the restored start.
        if (wide) box.right = i16(box.right + 2 * s);
        else box.right = std::max(box.left, box.right);
        t.setBox(box);
        if (mode & kShowHidden) t.setHidden(true);
        // Comes after the box is back in place, because the layout lifts the trill over the stems
        // that lie under its final position.
        LayoutTrillRecord(m_model, pair);
        return undo.close(kClickRecord);
    }
    if (mode & kChange) {
        const int pair = store::ReplaceLineSymbol(*ctx, ToShortRect(r), store::kTypeTrill, 1, true);
        if (pair <= 0) return undo.close(kClickNothing);
        store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
        const store::TrillRec t(b.record(pair & 0xFFFF));
        t.setPlayback(setting);
        store::ShortRect box = t.box();
        // Limits the height to 30 by moving the top and keeping the bottom: 10 to 60 becomes 30 to
        // 60. The layout below may still enlarge the box to the glyph size.
        if (box.bottom - box.top > 30) box.top = i16(box.bottom - 30);
        t.setBox(box);
        LayoutTrillRecord(m_model, pair);
        return undo.close(kClickStaff);
    }
    if (mode & kDeleteByGroup)
        return undo.close(store::DeleteLineSymbol(*ctx, ToShortRect(r), store::kTypeTrill, 1) >= 0 ? kClickStaff
                                                                                                  : kClickNothing);
    return undo.close(kClickNothing);
}

// --- shared helpers of the rectangle handlers ---

platform::Rect NormalisedRect(const platform::Rect& r) {
    // A drag may run to the left or upwards; sorting the edges gives the area searches left <=
    // right and top <= bottom.
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

store::ShortRect ToShortRect(const platform::Rect& r) { return {i16(r.left), i16(r.top), i16(r.right), i16(r.bottom)}; }

// Selects the columns and stems under the drag for as long as the object lives, so that a store
// call in between can work on them. The rect may be unsorted and is in page coordinates.
ColumnsInRect::ColumnsInRect(model::ScoreModel& model, const platform::Rect& pageRect) : m_model(model) {
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    // With a column already selected nothing is marked, and the empty list then tells the
    // destructor to leave that selection alone.
    if (!b || hasSelectedColumn(b)) return;
    const model::StaffMetrics m = model::ComputeStaffMetrics(model, kEditRow, nullptr);
    const platform::Rect r = NormalisedRect(pageRect);
    for (int off = 0; off >= 0; off = streams::nextTopLevel(b, off)) {
        const store::RecordView c(b.record(off));
        if (c.tag() != store::tagWord("vrte")) continue;
        const store::ShortRect box = c.box();
        // Column boxes are relative to the staff, so the staff's left edge is added before
        // comparing with the page. A column that merely touches the edge of the drag counts as
        // inside.
        if (box.right + m.left < r.left || box.left + m.left > r.right) continue;
        c.setSelected(true);
        m_marked.push_back(off);
        for (int st = streams::nextRecord(b, off); st >= 0 && st < streams::nextTopLevel(b, off);
             st = streams::nextRecord(b, st))
            if (streams::tagAt(b, st, store::tagWord("stem")) && !store::RecordView(b.record(st)).isSelected()) {
                store::RecordView(b.record(st)).setSelected(true);
                m_marked.push_back(st);
            }
    }
}

ColumnsInRect::~ColumnsInRect() {
    // The insertion added records: the marked ones are found again by their flag, not offset.
    if (m_marked.empty()) return;
    store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
    if (!b) return;
    // Steps through all records and not just the top level, since the stems lie inside the
    // columns. The stored offsets serve only to show that something was marked.
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (t == store::tagWord("vrte") || t == store::tagWord("stem"))
            store::RecordView(b.record(off)).setSelected(false);
    }
}

}  // namespace view
