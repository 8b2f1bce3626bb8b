/*
 * Ties two notes of equal pitch by inserting a pair of curve records into the record stream, one
 * behind each note, joined by a shared link id. InsertTieToNextNote finds or takes the partner,
 * inserts both records, marks the notes' tie bits and lets ShapeTieCurve compute the curve. When
 * the staff holds no partner, tieIntoNextSystem draws two half curves on two systems instead. The
 * work goes through the edit row's current selection, and an insertion shifts the records behind
 * it, so the order of insertions and the refetching of blocks and offsets matter throughout.
 */
#include "model/tie_insertion.h"

#include <algorithm>
#include <vector>

#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/staff_records.h"
#include "store/midi_sync.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/staff_block_editing.h"
#include "store/stream_steps.h"

namespace model {
namespace {

namespace streams = store::streams;

using store::kEditRow;
constexpr int kCurveRecordLength = 42;
// Tie bits of a note's byte 11: the high nibble starts a tie, the low one ends it; "on" marks a
// tie that runs on into the next system.
constexpr std::uint8_t kTieBelowStart = 0xC0, kTieBelowEnd = 0x0C, kTieAboveStart = 0x80, kTieAboveEnd = 0x08;
constexpr std::uint8_t kTieOnBelowStart = 0x90, kTieOnBelowEnd = 0x09, kTieOnAboveStart = 0xA0, kTieOnAboveEnd = 0x0A;
constexpr int kNextSystemCandidates = 32;  // notes of the next system's opening measure looked at
constexpr int kMiddleLine = 132;

// Clamps instead of wrapping: 40000 becomes 32767, not a negative coordinate.
std::int16_t i16(int v) { return std::int16_t(std::clamp(v, -32768, 32767)); }

// Walks forward from the start of the block and keeps the last 'stem' record met before `offset`,
// or -1. Callers take a note's voice and horizontal edges from that record.
int stemBefore(store::StaffBlockRef b, int offset) {
    int stem = -1;
    for (int off = 0; off >= 0 && off < offset; off = streams::nextRecord(b, off))
        if (streams::tagAt(b, off, store::tagWord("stem"))) stem = off;
    return stem;
}

// One note of the staff as the partner search walks it.
struct NotePosition {
    // `column` and `note` are record offsets, valid only until the next insertion; `measure`
    // counts the 'barl' records passed so far.
    int column, voice, note, step, measure;
};

// Notes take their column, voice and measure from the records walked before them, so one pass in
// stream order is enough. Notes ahead of the first column record are left out, and 'send' ends the
// walk.
std::vector<NotePosition> notePositions(store::StaffBlockRef b) {
    std::vector<NotePosition> out;
    int column = -1, voice = 0, measure = 0;
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (t == store::tagWord("send")) break;
        if (t == store::tagWord("barl")) ++measure;
        else if (streams::isColumnTag(t)) column = off;
        else if (t == store::tagWord("stem")) voice = store::StemRec(b.record(off)).voice();
        else if (t == store::tagWord("not~") && column >= 0)
            out.push_back({column, voice, off, store::NoteRec(b.record(off)).effectiveStep(), measure});
    }
    return out;
}


// The 'tie-' record that follows the note: its offset or -1.
int tieEndOfNote(store::StaffBlockRef b, int note) {
    for (int off = streams::nextRecord(b, note); off >= 0; off = streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (t == store::tagWord("tie-")) return off;
        // Only 'tieb' records and further notes may stand between the note and its 'tie-'; any
        // other record ends the search.
        if (t != store::tagWord("tieb") && t != store::tagWord("not~")) break;
    }
    return -1;
}

// Row 0 onto the same part staff of the next system, or of the first system of the next page.
bool selectSameStaffInNextSystem(ScoreModel& model, int partRef) {
    // A false result can leave the row on another page or system, so the caller has to restore the
    // position. From the last system of a page, the search goes on at system 0 of the next page.
    const int system = model.GetRowSystemIndex(kEditRow), page = model.GetRowPageIndex(kEditRow);
    if (system + 1 < model.GetRowSystemCount(kEditRow)) {
        if (!model.SelectRowSystem(kEditRow, system + 1)) return false;
    } else if (page + 1 < model.GetRowPageCount(kEditRow)) {
        if (!model.SelectRowPage(kEditRow, page + 1) || !model.SelectRowSystem(kEditRow, 0)) return false;
    } else {
        return false;
    }
    return model.SelectStaffByPartRef(kEditRow, partRef) >= 0;
}

// A note of the step in the opening measure of the staff that ends no tie yet; -1 when none.
int openingNoteOfStep(store::StaffBlockRef b, int step) {
    int looked = 0;
    bool columnSeen = false;
    for (int off = 0; off >= 0 && looked < kNextSystemCandidates; off = streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        // A 'barl' ahead of the first column doesn't close the opening measure; only one after a
        // column does.
        if (t == store::tagWord("send") || (t == store::tagWord("barl") && columnSeen)) break;
        if (streams::isColumnTag(t)) columnSeen = true;
        if (t != store::tagWord("not~")) continue;
        ++looked;
        const store::NoteRec n(b.record(off));
        // The low nibble tells whether a tie ends here: a note with 0xC0 still qualifies, one with
        // 0x0C does not.
        if (n.effectiveStep() == step && !(n.tieBits() & 0x0F)) return off;
    }
    return -1;
}

// The right edge of the staff's opening clef, key and time signatures; 0 without them.
int openingSignsEnd(store::StaffBlockRef b) {
    // Takes the largest right edge among the leading signs, passing over 'barl' records, and stops
    // at the first record of another kind. Signs ending at 20 and 34 give 34.
    int edge = 0;
    for (int off = streams::nextRecord(b, 0); off > 0; off = streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (t == store::tagWord("barl")) continue;
        if (t != store::tagWord("clef") && t != store::tagWord("kysg") && t != store::tagWord("tmsg")) break;
        edge = std::max<int>(edge, store::RecordView(b.record(off)).box().right);
    }
    return edge;
}

// A zeroed tie record ('tieb' or 'tie-') right after the note group at `note` of row 0's staff:
// its offset, or -1 when the staff has no room.
int insertTieRecord(store::ScoreContext& ctx, int note, bool begin) {
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
    if (!b || !streams::tagAt(b, note, store::tagWord("not~"))) return -1;
    const int length = store::NoteGroupLength(b.record(note), b.sendRecord());
    if (length <= 0) return -1;
    // The record goes behind the whole note group, so it doesn't split the group. For a note at
    // 200 with a group of 30 bytes, the cursor must land exactly on 230, otherwise nothing is
    // inserted.
    const int at = note + length;
    if (store::SetRecordOffset(ctx, kEditRow, at) != at) return -1;
    const int type = begin ? store::kTypeTie : store::kTypeTieCont;
    return store::InsertRecordAtCursor(ctx, kEditRow, kCurveRecordLength, type) ? at : -1;
}

void labelCurve(store::StaffBlockRef b, int offset, std::uint16_t link, int voice) {
    const store::CurveRec r(b.record(offset));
    r.setLinkId(link);
    r.setVoice(std::int16_t(voice));
}

// The begin runs to the staff's right end, the end from after the next system's opening signs.
int tieIntoNextSystem(ScoreModel& model, int startNote, bool below) {
    store::ScoreContext* ctx = model.GetContext();
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    // Pitch matching compares effectiveStep(), while the height of the curve comes from step().
    const int step = store::NoteRec(b.record(startNote)).effectiveStep();
    const int y = store::NoteRec(b.record(startNote)).step();
    const int stem = stemBefore(b, startNote);
    if (stem < 0) return 0;
    const int voice = store::StemRec(b.record(stem)).voice();
    // The position is saved before any navigation, and each exit taken while the row is elsewhere
    // goes through goHome. The partner is looked up before the first insertion, so a missing one
    // leaves the staff unchanged.
    const std::uint32_t home = model.GetPackedCursorPosition(kEditRow);
    const int partRef = model.GetStaffPartRef(kEditRow, model.GetRowStaffIndex(kEditRow));
    const auto goHome = [&] { model.SelectPackedPosition(home, kEditRow); };

    if (partRef < 0 || !selectSameStaffInNextSystem(model, partRef)) return goHome(), 0;
    const int endNote = openingNoteOfStep(model.GetRowStaffBlock(kEditRow), step);
    goHome();
    if (endNote < 0) return 0;

    const std::uint16_t link = store::NextLinkId();
    const int startRecord = insertTieRecord(*ctx, startNote, true);
    if (startRecord < 0) return 0;
    b = model.GetRowStaffBlock(kEditRow);
    {
        const StaffMetrics m = ComputeStaffMetrics(model, kEditRow, nullptr);
        labelCurve(b, startRecord, link, voice);
        const store::TieRec start(b.record(startRecord));
        start.setStyleByte(std::uint8_t(start.styleByte() | store::TieRec::kCrossesSystem));  // runs on into the next system
        const store::ShortRect a = store::RecordView(b.record(stemBefore(b, startNote))).box();
        ShapeTieCurve(model, startRecord, 0, m.left + a.right, m.top + m.PositionToY(y, 0), m.left + m.width, below);
    }

    // endNote is still valid here because the begin record went into a different staff's block. On
    // failure the row must return home first, since startRecord is an offset in the home staff.
    if (!selectSameStaffInNextSystem(model, partRef) || insertTieRecord(*ctx, endNote, false) < 0) {
        goHome();
        store::RemoveRecordAt(model.GetRowStaffBlock(kEditRow), startRecord);
        return 0;
    }
    b = model.GetRowStaffBlock(kEditRow);
    const int endRecord = tieEndOfNote(b, endNote);
    if (endRecord < 0) {
        goHome();
        store::RemoveRecordAt(model.GetRowStaffBlock(kEditRow), startRecord);
        return 0;
    }
    {
        // The row now shows the other staff, so its own metrics are needed. Passing 0 as the first
        // offset makes ShapeTieCurve shape the end record alone.
        const StaffMetrics m = ComputeStaffMetrics(model, kEditRow, nullptr);
        labelCurve(b, endRecord, link, voice);
        const store::ShortRect z = store::RecordView(b.record(stemBefore(b, endNote))).box();
        const int endY = m.top + m.PositionToY(store::NoteRec(b.record(endNote)).step(), 0);
        ShapeTieCurve(model, 0, endRecord, m.left + openingSignsEnd(b), endY, m.left + z.left, below);
        // Continues a tie of the previous system: drawn and exported.
        const store::TieContRec cont(b.record(endRecord));
        cont.setStyleByte(std::uint8_t(cont.styleByte() | store::TieRec::kCrossesSystem));
        store::NoteRec end(b.record(endNote));
        end.setTieBits(std::uint8_t(end.tieBits() | (below ? kTieOnBelowEnd : kTieOnAboveEnd)));
        store::RebuildStaffMidi(*ctx, kEditRow);
    }
    goHome();
    // The start note is marked only after both halves exist, so the rollbacks above have no tie
    // bits to clear.
    b = model.GetRowStaffBlock(kEditRow);
    store::NoteRec start(b.record(startNote));
    start.setTieBits(std::uint8_t(start.tieBits() | (below ? kTieOnBelowStart : kTieOnAboveStart)));
    return 1;
}

}  // namespace

// Takes page coordinates and stores them relative to the staff's left and top. An offset of 0 or
// less means that record is absent; the return value is the offset of the shaped record, or -1
// when there is none or no staff block.
int ShapeTieCurve(ScoreModel& model, int first, int second, int x1, int y1, int x2, bool below) {
    const int shaped = first > 0 ? first : second;
    if (shaped <= 0) return -1;
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    if (!b) return -1;
    const StaffMetrics m = ComputeStaffMetrics(model, kEditRow, nullptr);
    const int s = m.lineSpacing;
    // f is a quarter of the width, capped just under one line spacing, so long ties don't grow
    // deeper. With a spacing of 8 and x from 100 to 180, f is min(20, 7) = 7; a curve below then
    // has its ends at y1 + 4 and its control points at y1 + 7, running from x 105 to 175.
    const int f = std::min((x2 - x1) / 4, s - 1);
    const int e = below ? y1 + s - 5 * f / 8 : y1 - s + 5 * f / 8;
    const int c = below ? e + f / 2 : e - f / 2;
    const int startX = x1 + 3 * f / 4 - m.left, endX = x2 - 3 * f / 4 - m.left;
    int ey = e - m.top, cy = c - m.top;
    // A curve that crosses a line spacing or the staff top is pushed further out so it clears both.
    if (s > 0 && (cy / s != ey / s || (cy != 0 && ey != 0 && (cy < 0) != (ey < 0)))) {
        cy += below ? s / 2 : -s / 2;
        ey += below ? s / 3 : -s / 3;
    }
    const store::CurveRec r(b.record(shaped));
    r.setPoint(0, i16(startX), i16(ey));
    r.setPoint(1, i16(startX + f), i16(cy));
    r.setPoint(2, i16(endX - f), i16(cy));
    r.setPoint(3, i16(endX), i16(ey));
    r.setBox({i16(startX), i16(std::min(ey, cy)), i16(endX), i16(std::max(ey, cy))});
    // The second record becomes a full copy of the first, link id and voice included, and only its
    // last tag byte changes, giving 'tie-'. Both offsets must therefore lie in the same staff
    // block.
    if (first > 0 && second > 0) {
        std::uint8_t* to = b.record(second);
        std::copy_n(b.record(first), kCurveRecordLength, to);
        to[3] = '-';
    }
    return shaped;
}

// Returns 1 with the partner in `found`. On 0, `found` may hold the last note looked at, so it
// must not be taken as a partner. `counters` is indexed by voice, which limits voices to 0..3.
int FindNextSamePitchNote(ScoreModel& model, int startNote, int& found, std::array<int, 4>& counters, bool sameVoice) {
    constexpr int kMaxSteps = 32;
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    if (!b) return 0;
    const std::vector<NotePosition> positions = notePositions(b);
    const auto startAt = std::find_if(positions.begin(), positions.end(), [&](const NotePosition& p) { return p.note == startNote; });
    if (startAt == positions.end()) return 0;
    const NotePosition start = *startAt;
    std::size_t at = std::size_t(startAt - positions.begin());
    found = startNote;
    for (int step = 0; step < kMaxSteps; ++step) {
        if (++at >= positions.size()) return 0;
        const NotePosition& here = positions[at];
        found = here.note;
        // Notes in the start note's own column sound together with it and can't be its partner.
        if (here.column == start.column || (sameVoice && here.voice != start.voice)) continue;
        // The partner may lie in the same measure or the next: from measure 0, a note in measure 2
        // ends the search.
        if (here.measure > start.measure + 1) return 0;
        int candidate = -1;
        // Looks through the rest of the column at once. A match in the start's voice wins
        // immediately, while one in another voice is only remembered, and only while both voices'
        // counters are zero; otherwise that voice's counter goes up.
        for (std::size_t k = at; k < positions.size() && positions[k].column == here.column; ++k) {
            const NotePosition& p = positions[k];
            if (p.step != start.step) continue;
            if (p.voice == start.voice) {
                found = p.note;
                return 1;
            }
            if (counters[std::size_t(start.voice)] || counters[std::size_t(p.voice)]) ++counters[std::size_t(p.voice)];
            else candidate = p.note;
        }
        if (candidate >= 0) {
            found = candidate;
            return 1;
        }
        found = here.note;
        // The start's voice has moved on to another pitch here, so a later equal note would not be
        // its direct successor.
        if (here.voice == start.voice) return 0;
    }
    return 0;
}

int InsertTieToNextNote(ScoreModel& model, int startNote, int side, int endNote) {
    store::ScoreContext* ctx = model.GetContext();
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    if (!ctx || !b || startNote <= 0 || !streams::tagAt(b, startNote, store::tagWord("not~"))) return 0;
    // A value above 15 means the high nibble is set: the note already starts a tie, which counts
    // as success without adding a second one.
    if (store::NoteRec(b.record(startNote)).tieBits() > 15) return 1;
    const int step = store::NoteRec(b.record(startNote)).step();
    // By place, a note under the middle line gets its curve below: step 130 goes below, step 132
    // above.
    const bool below = side == kTieByPlace ? step < kMiddleLine : side == kTieBelow;
    if (endNote == kTieIntoNextSystem) return tieIntoNextSystem(model, startNote, below);
    std::array<int, 4> counters{};
    // An explicit end note is only checked to be a note record, not for equal pitch. Otherwise the
    // search overwrites the local endNote.
    if (endNote > startNote) {
        if (!streams::tagAt(b, endNote, store::tagWord("not~"))) return 0;
    } else if (!FindNextSamePitchNote(model, startNote, endNote, counters, false)) {
        return tieIntoNextSystem(model, startNote, below);
    }
    const int stem = stemBefore(b, startNote);
    if (stem < 0) return 0;
    const int voice = store::StemRec(b.record(stem)).voice();

    // The end first: the start's offset stays valid.
    int endRecord = insertTieRecord(*ctx, endNote, false);
    if (endRecord < 0) return 0;
    const int startRecord = insertTieRecord(*ctx, startNote, true);
    b = model.GetRowStaffBlock(kEditRow);
    if (startRecord < 0) {
        // Nothing was inserted ahead of the end record, so its offset still holds for the removal.
        store::RemoveRecordAt(b, endRecord);
        return 0;
    }
    // The begin record went in ahead of both, moving them by its length: an end record at 500 is
    // now at 542.
    endRecord += kCurveRecordLength;
    endNote += kCurveRecordLength;
    const std::uint16_t link = store::NextLinkId();
    labelCurve(b, startRecord, link, voice);
    labelCurve(b, endRecord, link, voice);
    store::NoteRec start(b.record(startNote)), end(b.record(endNote));
    // OR keeps the other nibble, so a note that ends one tie below and starts another holds 0x0C |
    // 0xC0 = 0xCC.
    start.setTieBits(std::uint8_t(start.tieBits() | (below ? kTieBelowStart : kTieAboveStart)));
    end.setTieBits(std::uint8_t(end.tieBits() | (below ? kTieBelowEnd : kTieAboveEnd)));
    // From the right of the start's stem to the left of the end's, at the notes' height.
    const StaffMetrics m = ComputeStaffMetrics(model, kEditRow, nullptr);
    // The stems are searched again because the insertions may have moved them.
    const store::ShortRect a = store::RecordView(b.record(stemBefore(b, startNote))).box();
    const store::ShortRect z = store::RecordView(b.record(stemBefore(b, endNote))).box();
    ShapeTieCurve(model, startRecord, endRecord, m.left + a.right, m.top + m.PositionToY(step, 0), m.left + z.left, below);
    return 1;
}

}  // namespace model
