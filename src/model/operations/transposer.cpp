/*
 * Applies a transposition to the staves of one score part, record by record. Run makes the passes
 * in a fixed order: transposeStaff moves notes, ties, slurs and chord symbols while the staff
 * still holds its old clefs and keys, then the signature pass of the mode rewrites those, then
 * AdjustStems turns stems, and last the columns get room. forEachStaff puts row 0 on one staff
 * after another, and the passes work on that row's block. Because edits and relayouts can shift
 * offsets, the signature and stem passes gather their work in a walk and carry it out afterwards.
 */
#include "model/operations/transposer.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "model/cursor_guards.h"
#include "model/layout/column_room.h"
#include "model/layout/stem_flip.h"
#include "model/layout/staff_relayout.h"
#include "model/score_model.h"
#include "model/selected_measures.h"
#include "model/staff_metrics.h"
#include "platform/progress.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/signatures.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"

namespace model {
namespace {

using store::tagWord;
using namespace transpose;

using store::kEditRow;
// Bits of the running state: a bar line sets or clears the first for the records after it, a stem
// the second for the notes after it.
constexpr int kInRange = 0x01;
constexpr int kVoiceMatches = 0x02;
// While set, UpdateStaffSignatures leaves the cancellation bytes of key signatures alone.
constexpr std::uint8_t kKeepKeyCancellations = 0x20;
// Any of these bits in the score part's settings byte turns the alignment of signatures off.
constexpr std::uint8_t kNoAlignment = 0x40;

store::TagWord tagAt(const std::uint8_t* r) { return store::loadTag(r); }
void moveBoxY(store::RecordView r, int dy) {
    store::ShortRect box = r.box();
    box.top = std::int16_t(box.top + dy);
    box.bottom = std::int16_t(box.bottom + dy);
    r.setBox(box);
}
void moveCurveY(store::CurveRec c, int dy) {
    for (int i = 0; i < 4; ++i) c.setPoint(i, c.pointX(i), std::int16_t(c.pointY(i) + dy));
}
// Of a note's accidental byte: the shown sign, its code and parenthesis; bits 0-1 stay when the
// note is respelled.
constexpr int kSignBits = 0xFC;
int signedKey(store::KeySigRec key) { return key.kind() == store::KeySigRec::kFlats ? -int(key.count()) : int(key.count()); }
int measureNumber(store::BarLineRec bar) { return std::abs(int(bar.measureNumber())); }

// The reference has to be fetched again after a layout or an edit, since the block may have moved.
store::StaffBlockRef staffBlock(ScoreModel& m) { return m.GetRowStaffBlock(kEditRow); }

void relayoutColumn(ScoreModel& m, int column) {
    if (column < 0) return;
    store::ScoreContext& ctx = *m.GetContext();
    // SetCursorToNote moves row 0's cursor, so its record offset is noted here and put back at the
    // end.
    const int at = store::CurrentRecordOffset(ctx, kEditRow);
    if (store::SetCursorToNote(ctx, kEditRow, column, 0, 0) != store::kNone) m.RelayoutNoteColumn(column, 1, kEditRow, 0);
    if (at >= 0) store::SetRecordOffset(ctx, kEditRow, at);
}

// Where a beam group starts: its beam record, the stem before it and that stem's column.
struct BeamGroupStart {
    int column = -1;
    int stem = -1;
    int beam = -1;
};
constexpr int kMaxBeamGroups = 64;

// The beam groups of a staff in stream order, noted by a walk over every record; stays valid
// while no relayout changes the length of the stream.
struct BeamGroupList {
    std::vector<BeamGroupStart> groups;
    int column = -1;
    int stem = -1;
    // Cleared by transposeStaff once a relayout has changed the length of the stream, as the noted
    // offsets then no longer fit.
    bool valid = true;

    // Must see the records in stream order: a beam is paired with the last stem and column before
    // it, and a beam ahead of the first stem is passed over.
    void note(store::TagWord tag, int off) {
        if (store::streams::isColumnTag(tag)) column = off;
        else if (tag == tagWord("stem")) stem = off;
        else if (tag == tagWord("beam") && stem >= 0 && groups.size() < std::size_t(kMaxBeamGroups))
            groups.push_back({column, stem, off});
    }
    // The group still stands where it was noted.
    static bool holds(store::StaffBlockRef b, const BeamGroupStart& g) {
        // The offsets are checked against the staff end before a tag is read there. A column of -1
        // is accepted, since a group may have been noted before any column.
        const int send = b.sendOffset();
        auto at = [&](int off, store::TagWord t) { return off >= 0 && off <= send && tagAt(b.record(off)) == t; };
        return (g.column < 0 || (g.column <= send && store::streams::isColumnTag(tagAt(b.record(g.column))))) &&
               at(g.stem, tagWord("stem")) && at(g.beam, tagWord("beam"));
    }
};

void layoutBeamGroup(ScoreModel& m, int column, int stem) {
    // The row on the group's first column: the layout reads its kind and starts there.
    if (column >= 0) store::SetCursorToNote(*m.GetContext(), kEditRow, column, stem, 0);
    m.LayoutColumnStemsAndBeams(stem, 1, kEditRow);
}

// A beam group's first column is laid out before its later notes have moved: each group is laid
// out again once the whole staff is done. `known` (when valid) holds the staff's groups, which
// spares a walk over the staff as long as no group's layout changes the stream's length.
void relayoutBeamGroups(ScoreModel& m, const BeamGroupList* known = nullptr) {
    int column = -1, stem = -1, groups = 0;
    store::StaffBlockRef b = staffBlock(m);
    int off = 0;
    if (known && known->valid) {
        // The offset of the staff end serves as the length of the stream: while it stays the same,
        // the noted offsets are taken to hold.
        const int send = b.sendOffset();
        for (const BeamGroupStart& g : known->groups) {
            if (!BeamGroupList::holds(b, g)) break;
            column = g.column;
            stem = g.stem;
            layoutBeamGroup(m, column, stem);
            b = staffBlock(m);  // the layout may have grown the block
            ++groups;
            off = g.beam;
            // The remaining offsets belong to the old length; the walk below finds the later
            // groups anew.
            if (b.sendOffset() != send) break;
        }
        if (b.sendOffset() == send && groups == int(known->groups.size())) return;
        // From the last group laid out on, the staff is walked as below.
        off = groups > 0 ? store::streams::nextRecord(b, off) : 0;
    }
    for (; off >= 0 && groups < kMaxBeamGroups; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = tagAt(b.record(off));
        if (store::streams::isColumnTag(tag)) column = off;
        else if (tag == tagWord("stem")) stem = off;
        else if (tag == tagWord("beam") && stem >= 0) {
            layoutBeamGroup(m, column, stem);
            b = staffBlock(m);  // the layout may have grown the block
            ++groups;
        }
    }
}

// Adds the shift to a tie or slur and, when its curve lies on the wrong side of its note, mirrors
// it about the note.
void MoveTie(store::CurveRec tie, int shift, bool below, int noteY) {
    moveCurveY(tie, shift);
    moveBoxY(tie, shift);
    const int p0 = tie.pointY(0), p1 = tie.pointY(1), p2 = tie.pointY(2), p3 = tie.pointY(3);
    // y grows downwards, so a second point with the larger y means a curve that hangs below its
    // ends.
    const bool curvesDown = p0 < p1;
    if (curvesDown == below) return;
    // Takes the first point to its mirror image, p0 + m = 2 * noteY - p0. With noteY 100, p0 104
    // and p1 110, m is -8: the first point goes to 96 and the second to 208 - 110 - 8 = 90, so the
    // curve now rises.
    const int m = 2 * (noteY - p0);
    store::ShortRect box = tie.box();
    const int y0 = box.top, y1 = box.bottom;
    // The box keeps its height but changes sides: top 104 and bottom 112 with m = -8 become 88 and
    // 96.
    box.top = std::int16_t(m + (curvesDown ? 2 * y0 - y1 : y1));
    box.bottom = std::int16_t(m + (curvesDown ? y0 : 2 * y1 - y0));
    tie.setBox(box);
    tie.setPoint(0, tie.pointX(0), std::int16_t(p0 + m));
    tie.setPoint(1, tie.pointX(1), std::int16_t(2 * p0 - p1 + m));
    tie.setPoint(2, tie.pointX(2), std::int16_t(2 * p3 - p2 + m));
    tie.setPoint(3, tie.pointX(3), std::int16_t(p3 + m));
}

// Chord symbol letters: letter code in bits 0-5 (1 C .. 7 B), bits 6-7 01 sharp, 10 flat.
constexpr int kLetterSemitones[8] = {0, 0, 2, 4, 5, 7, 9, 11};
constexpr std::uint8_t kSharpSpelling[12] = {1, 65, 2, 66, 3, 4, 68, 5, 69, 6, 70, 7};
constexpr std::uint8_t kFlatSpelling[12] = {1, 130, 2, 131, 3, 4, 133, 5, 134, 6, 135, 7};

// A byte of 0 stays 0. G flat, 133, is 7 - 1 = 6; shifted by 2 it is 8, written 134 (A flat) for a
// negative spelling key and 69 (G sharp) otherwise.
std::uint8_t transposeChordLetter(std::uint8_t letter, int shift, int spellingKey) {
    if (letter == 0) return 0;
    const int code = letter & 0x3F;
    int pc = code < 8 ? kLetterSemitones[code] : 0;
    if ((letter & 0xC0) == 0x40) ++pc;
    if ((letter & 0xC0) == 0x80) --pc;
    pc = (((pc + shift) % 12) + 12) % 12;
    return spellingKey < 0 ? kFlatSpelling[pc] : kSharpSpelling[pc];
}

}  // namespace

Transposer::Transposer(ScoreModel* model, int scorePart, int from, int through, int currentKey, int targetKey,
                       int partFilter, int voiceFilter, int adjustStems, int transposeSymbols, int mode, int strategy,
                       int currentClef, int moveRests)
    : m_model(model), m_scorePart(scorePart), m_from(from), m_through(through), m_currentKey(currentKey),
      m_targetKey(targetKey), m_partFilter(partFilter), m_voiceFilter(voiceFilter), m_adjustStems(adjustStems),
      m_moveRests(moveRests), m_transposeSymbols(transposeSymbols), m_mode(mode), m_strategy(strategy),
      m_currentClef(currentClef) {}

int Transposer::rangeStateAfterStaff(int state) {
    const store::StaffBlockRef b = staffBlock(*m_model);
    for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off))
        if (tagAt(b.record(off)) == tagWord("barl"))
            state = inRange(measureNumber(store::BarLineRec(b.record(off)))) ? state | kInRange : state & ~kInRange;
    return state;
}

// Both ends belong to the range, and a negative start takes in every measure.
bool Transposer::inRange(int measure) const { return m_from < 0 || (m_from <= measure && measure <= m_through); }

bool Transposer::stepCancelled() {
    // A step that answers 0 means cancel. The flag stays set, so Run can leave out the passes that
    // follow.
    if (m_progress && platform::StepProgress() == 0) m_cancelled = true;
    return m_cancelled;
}

// Calls visit(firstSystemOfPage) with row 0 on each staff of the score part; false when the
// progress dialog was cancelled.
template <class Visit>
bool Transposer::forEachStaff(Visit visit) {
    ScoreModel& m = *m_model;
    if (!m.SelectRowPart(kEditRow, m_scorePart)) return true;
    for (int g = m.SelectRowPage(kEditRow, 0); g; g = m.SelectRowPage(kEditRow, store::kSelectNext)) {
        bool first = true;
        for (int s = m.SelectRowSystem(kEditRow, 0); s; s = m.SelectRowSystem(kEditRow, store::kSelectNext)) {
            int index = 0;
            for (int t = m.SelectRowStaff(kEditRow, 0); t; t = m.SelectRowStaff(kEditRow, store::kSelectNext), ++index) {
                if (stepCancelled()) return false;
                visit(first, index);
            }
            first = false;
        }
    }
    return true;
}

// The meaning of the arguments depends on the mode: for a clef change they are the target clef and
// the octaves, otherwise the amount (accidentals for a key change, half steps for a pitch change)
// and the direction.
int Transposer::Run(int first, int second, int ask) {
    ScoreModel& m = *m_model;
    CursorPositionGuard keep(&m, kEditRow, true);
    m_progress = platform::ProgressRunning();
    TransposeContext j, k;
    j.Reset();
    k.Reset();
    int amount = first, direction = second, octaves = 0;
    if (m_mode == kChangeClef) {
        k.clef = first;
        amount = second;
        octaves = second;
        direction = 0;
    }
    k.spellingKey = NormaliseKey(amount);
    j.newKey = k.newKey = m_targetKey;
    j.oldKey = k.oldKey = m_currentKey;
    j.mode = k.mode = m_mode;
    j.clef = m_currentClef;
    // Has to come before LoadKey: it folds the new key into -7..7, where LoadKey would only clamp
    // it.
    ComputeShift(k, j, direction, amount);
    j.LoadKey(j.oldKey);
    k.LoadKey(k.newKey);

    if (m_progress) platform::SetProgressPos(0);
    // The range flag of a staff starts where the first staff of the system before left it: each
    // staff line runs through the same measures.
    int lineState = 0;
    int staffState = 0;
    const bool done = forEachStaff([&](bool firstSystemOfPage, int index) {
        // A start below 2 puts the records ahead of the first bar line in range.
        if (firstSystemOfPage && index == 0) lineState = m_from < 2 ? kInRange : 0;
        // transposeStaff changes its state as it goes; only the first staff's result is kept for
        // the next system.
        staffState = lineState;
        const bool skipped = (m_partFilter == kSelectedStaves && SelectedMeasureRangeOfStaff(m, kEditRow) == 0) ||
                             (m_partFilter >= 0 && m.GetStaffPartRef(kEditRow, index) != m_partFilter);
        // A skipped first staff still carries the measure range on to the next system.
        if (skipped) {
            if (index == 0) lineState = rangeStateAfterStaff(staffState);
            return;
        }
        transposeStaff(k, j, direction, amount, octaves, ask, staffState);
        if (index == 0) lineState = staffState;
    });
    // After a cancel the staves done so far stay transposed and the later passes are left out.
    if (!done) return 1;
    // Only now may the signatures change: transposeStaff reads the old clefs and keys from these
    // records to find each note's pitch.
    if (m_mode == kChangeKey) TransposeKeySignatures(amount);
    else if (m_mode == kChangeClef) TransposeClefs(first);
    if (m_adjustStems && !m_cancelled) AdjustStems();
    if (!m_cancelled) makeRoomForColumns();
    return 1;
}

void Transposer::makeRoomForColumns() {
    ScoreModel& m = *m_model;
    if (!m.SelectRowPart(kEditRow, m_scorePart)) return;
    for (int g = m.SelectRowPage(kEditRow, 0); g; g = m.SelectRowPage(kEditRow, store::kSelectNext)) {
        for (int s = m.SelectRowSystem(kEditRow, 0); s; s = m.SelectRowSystem(kEditRow, store::kSelectNext)) {
            if (m.SelectRowStaff(kEditRow, 0)) MakeRoomInSystem(m);
        }
    }
}

// Walks the records once and keeps J and K in step with the clefs, keys and bar lines met, so that
// a note is read and rewritten under the signatures in force at its place. The caller gets back
// the range state after the last bar line.
void Transposer::transposeStaff(TransposeContext& k, TransposeContext& j, int direction, int amount, int octaves,
                                int ask, int& state) {
    (void)ask;  // the chord symbol's question is not asked here
    ScoreModel& m = *m_model;
    store::ScoreContext& ctx = *m.GetContext();
    store::StaffBlockRef b = staffBlock(m);
    const store::ShortRect staffRect = b.rect().get();
    // A quarter of the staff height, rounded: the distance between two of five lines. A height of
    // 32 gives 34 >> 2 = 8.
    const int lineY = (staffRect.bottom - staffRect.top + 2) >> 2;
    // The geometry follows the staff's own opening clef, not the clef the previous staff ended on.
    if (const int opening = store::OpeningClefCode(ctx, kEditRow)) {
        // Bit 7 is masked off; clefsOfStaff sets it on the clefs it inserts.
        j.clef = opening & 0x7F;
        if (m_mode != kChangeClef) k.clef = opening & 0x7F;
        ComputeShift(k, j, direction, amount);
    }
    const int steps = m_mode == kChangeClef ? ClefStepOffset(k.clef) - ClefStepOffset(j.clef) + 7 * octaves
                                            : GeometrySteps(k);
    // A step is half a line distance, and y grows downwards: two steps up with lineY 8 give -8.
    const int dy = -(steps * (lineY >> 1));

    // Every column relayout of the staff measures the same staff.
    const StaffMetricsScope sameStaff(m);
    BeamGroupList beamGroups;
    // The column whose notes are being moved. Its layout waits for the next column or the staff
    // end, when all its notes have their new positions; -1 means none in range.
    int pending = -1;
    // The block is looked up again only after a column relayout, the one step here that may move
    // it; a relayout that changes the stream's length leaves the beam groups to a walk of their own.
    auto relayoutPending = [&] {
        if (pending < 0) return;
        const int send = b.sendOffset();
        relayoutColumn(m, pending);
        b = staffBlock(m);
        if (b.sendOffset() != send) beamGroups.valid = false;
    };
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        // Not to be used after relayoutPending, which may move the block; the cases that call it
        // go on with offsets only.
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = tagAt(r);
        beamGroups.note(tag, off);
        switch (store::RecordTypeIndexOfTag(tag)) {
            case store::kTypeSlur:
            case store::kTypeSlurCont:
                moveCurveY(store::CurveRec(r), dy);
                moveBoxY(store::RecordView(r), dy);
                break;
            case store::kTypeColumn:
            case store::kTypeGraceColumn:
                relayoutPending();
                pending = (state & kInRange) ? off : -1;
                break;
            case store::kTypeStaffEnd:
                relayoutPending();
                pending = -1;
                break;
            case store::kTypeClef:
                // In a clef change only the source side follows the record. K stays on the target
                // clef, so ComputeShift yields a new distance for the notes after it.
                j.clef = store::ClefRec(r).clefCode();
                ComputeShift(k, j, direction, amount);
                if (m_mode != kChangeClef) k.clef = store::ClefRec(r).clefCode();
                j.spellingKey = 0;
                k.spellingKey = NormaliseKey(amount);
                break;
            case store::kTypeStaffBegin:
                // A staff counts as C major until a key signature says otherwise; a key change by
                // 2 then goes from 0 to 2.
                j.oldKey = k.oldKey = 0;
                j.newKey = k.newKey = m_mode == kChangeKey ? amount : 0;
                j.spellingKey = 0;
                k.spellingKey = m_mode == kChangePitch ? 0 : NormaliseKey(amount);
                ComputeShift(k, j, direction, amount);
                j.LoadKey(0);
                k.LoadKey(k.newKey);
                break;
            case store::kTypeKeySig: {
                const int d = signedKey(store::KeySigRec(r));
                j.oldKey = k.oldKey = d;
                // Only a key change can make the two keys differ. In the other modes they are
                // equal, which sends ComputeShift past the tonics to its mode branches.
                j.newKey = k.newKey = m_mode == kChangeKey ? d + amount : d;
                j.spellingKey = NormaliseKey(d);
                k.spellingKey = m_mode == kChangePitch ? NormaliseKey(d) : NormaliseKey(d + amount);
                // Folds the new key before it is loaded: 5 sharps raised by 4 are 9 and become -3.
                ComputeShift(k, j, direction, amount);
                j.LoadKey(d);
                k.LoadKey(k.newKey);
                break;
            }
            case store::kTypeGuitarChord:
                if (state & kInRange) {
                    const store::GuitarChordRec chord(r);
                    if (m_mode == kChangeKey && m_transposeSymbols) {
                        chord.setRoot(transposeChordLetter(chord.root(), k.semitoneShift, k.spellingKey));
                        chord.setBass(transposeChordLetter(chord.bass(), k.semitoneShift, k.spellingKey));
                    }
                    moveBoxY(chord, dy);
                }
                break;
            case store::kTypeBarLine:
                state = inRange(measureNumber(store::BarLineRec(r))) ? state | kInRange : state & ~kInRange;
                // Accidentals last until the bar line: both tables go back to their keys, in and
                // out of the range.
                j.LoadKey(j.oldKey);
                k.LoadKey(k.newKey);
                break;
            case store::kTypeStem: {
                const store::StemRec stem(r);
                const bool voice = m_voiceFilter < 0 || (stem.voiceByte() & 0x3F) == m_voiceFilter;
                state = voice ? state | kVoiceMatches : state & ~kVoiceMatches;
                if (stem.isRest() && m_moveRests && (state & kInRange) && voice) moveBoxY(stem, dy);
                break;
            }
            case store::kTypeNote:
                if ((state & (kInRange | kVoiceMatches)) == (kInRange | kVoiceMatches))
                    transposeNoteAt(k, j, b, off, lineY);
                break;
            default: break;
        }
    }
    // Waits until every note of the staff has moved, since a beam can span several columns.
    relayoutBeamGroups(m, &beamGroups);
}

// The note at `off` of row 0's staff moved from J to K, and the ties right after it with it.
void Transposer::transposeNoteAt(TransposeContext& k, TransposeContext& j, store::StaffBlockRef b, int off,
                                 int lineY) {
    ScoreModel& m = *m_model;
    const store::NoteRec note(b.record(off));
    const int p = note.step();
    const SpelledNote n = TransposeNote(k, j, p, note.accidental() & kSignBits, m_strategy);
    note.setStep(std::uint8_t(n.position));
    note.setAccidental(std::uint8_t((n.code & kSignBits) | (note.accidental() & ~kSignBits)));
    const int next = store::streams::nextRecord(b, off);
    // A note that keeps its position leaves its ties alone, even when its accidental changes.
    if (next < 0 || p == n.position) return;
    if (tagAt(b.record(next)) != tagWord("tieb") && tagAt(b.record(next)) != tagWord("tie-")) return;
    const StaffMetrics metrics = ComputeStaffMetrics(m, kEditRow, nullptr);
    // At least 1, as the next line divides by it.
    const int spaces = std::max(1, metrics.spaces);
    // The distance below the top line, rounded: on the middle line, 132, with height 32 and 4
    // spaces this is (4 * 32 + 4) / 8 = 16.
    const int noteY = ((136 - n.position) * metrics.height + spaces) / (2 * spaces);
    const int moved = p - n.position;
    // Whole line distances for pairs of steps and a half one, rounded up, for an odd step. With
    // lineY 8, three steps up make moved -3, and -2 * 8 + 4 is -12.
    const int shift = lineY * (moved >> 1) + ((lineY + 1) >> 1) * (moved & 1);
    for (int t = next; t >= 0; t = store::streams::nextRecord(b, t)) {
        const store::TagWord tt = tagAt(b.record(t));
        if (tt != tagWord("tieb") && tt != tagWord("tie-")) break;
        // Under the middle line the curve belongs below the note, otherwise above.
        MoveTie(store::CurveRec(b.record(t)), shift, n.position < 132, noteY);
    }
}

// Runs after a signature pass, once for each system of the part and only if a staff was edited.
// The flag is cleared first, so a second call without new edits does nothing.
void Transposer::alignChangedSystems() {
    if (!m_alignSystems) return;
    m_alignSystems = false;
    ScoreModel& m = *m_model;
    store::ScoreContext& ctx = *m.GetContext();
    if (!m.SelectRowPart(kEditRow, m_scorePart) || !store::AlignsSignatures(ctx, kEditRow)) return;
    for (int g = m.SelectRowPage(kEditRow, 0); g; g = m.SelectRowPage(kEditRow, store::kSelectNext)) {
        for (int s = m.SelectRowSystem(kEditRow, 0); s; s = m.SelectRowSystem(kEditRow, store::kSelectNext)) {
            if (m.SelectRowStaff(kEditRow, 0)) AlignSignaturesInSystem(&ctx);
        }
    }
}

int Transposer::TransposeKeySignatures(int delta) {
    if (m_progress) platform::SetProgressPos(0);
    int state = 0;
    forEachStaff([&](bool firstSystemOfPage, int index) {
        if (firstSystemOfPage && index == 0) state = m_from < 2 ? kInRange : 0;
        if (m_partFilter >= 0 && m_model->GetStaffPartRef(kEditRow, index) != m_partFilter) return;
        keySignaturesOfStaff(delta, state);
    });
    alignChangedSystems();
    return 1;
}

namespace {

// A signature edit found by a staff walk, made once the walk is over (edits shift the offsets).
struct SignatureEdit {
    int x = 0;
    int y = 0;
    int offset = -1;  // the record changed, -1 for an insertion
    int value = 0;    // the key, or the clef code
    bool remove = false;
    int cancelled = 0;  // key signatures: the cancelled kind (1 flats, 16 sharps), 0 none before
};

// Applies the edits right to left so that each offset still names its record.
template <class Apply>
void applyRightToLeft(std::vector<SignatureEdit>& edits, Apply apply) {
    // Larger x first, then larger offset. An insertion has no offset and ranks as 1 << 20, ahead
    // of changes at the same x that have smaller offsets; stable sorting keeps insertions at one x
    // in the order found.
    std::stable_sort(edits.begin(), edits.end(), [](const SignatureEdit& a, const SignatureEdit& b) {
        const int ka = a.offset >= 0 ? a.offset : 1 << 20;
        const int kb = b.offset >= 0 ? b.offset : 1 << 20;
        return a.x != b.x ? a.x > b.x : ka > kb;
    });
    for (const SignatureEdit& e : edits) apply(e);
}

}  // namespace

// Collects three kinds of edit: signatures inside the range get a new key, a range that begins
// without one gets one inserted, and after the range the old key d is put back unless a signature
// follows there. The edits are carried out once the walk is over.
void Transposer::keySignaturesOfStaff(int delta, int& state) {
    ScoreModel& m = *m_model;
    store::ScoreContext& ctx = *m.GetContext();
    store::StaffBlockRef b = staffBlock(m);
    const StaffMetrics metrics = ComputeStaffMetrics(m, kEditRow, nullptr);
    std::vector<SignatureEdit> edits;
    // e is the key wanted in the range and starts from no accidentals, d the key last read.
    int e = delta, d = 0, previousKey = 0;
    bool pendingRestore = false, positionSet = false, seenKey = false;
    int insertX = 0;
    auto insert = [&](int key) { edits.push_back({insertX, 0, -1, key}); };
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = tagAt(r);
        if (tag == tagWord("clef")) {
            if (!store::ClefRec(r).isClefChange() && (state & kInRange)) {
                insertX = store::RecordView(r).box().right + metrics.lineSpacing;
                positionSet = true;
            }
        } else if (tag == tagWord("kysg")) {
            d = signedKey(store::KeySigRec(r));
            pendingRestore = false;
            // Also followed outside the range, so that a range starting later knows its key: 3
            // flats and a delta of 2 give -1.
            e = d + delta;
            if (state & kInRange) {
                e = WrapKey(e);
                const store::ShortRect box = store::RecordView(r).box();
                SignatureEdit edit{box.left, box.top, off, e};
                // The cancellation follows the key before this one in the staff.
                if (seenKey) edit.cancelled = previousKey < 0 ? 1 : 16;
                edits.push_back(edit);
                positionSet = false;
            }
            previousKey = d;
            seenKey = true;
        } else if (tag == tagWord("barl")) {
            // The first measure after the range has gone by without a signature, so the old key
            // goes in at its start.
            if (pendingRestore) {
                if (positionSet) insert(d);
                pendingRestore = false;
                positionSet = false;
            }
            const bool wasInRange = state & kInRange;
            // The same for the first measure of the range: no signature came before this bar line.
            if (wasInRange && positionSet) {
                e = WrapKey(e);
                insert(e);
                positionSet = false;
            }
            const int number = measureNumber(store::BarLineRec(r));
            state = inRange(number) ? state | kInRange : state & ~kInRange;
            if (wasInRange && !(state & kInRange)) pendingRestore = true;
            // The place just behind this bar line is where the new key, or the old one after the
            // range, would go.
            if (number == m_from || pendingRestore) {
                insertX = store::RecordView(r).box().right + metrics.lineSpacing;
                positionSet = true;
            }
        } else if (tag == tagWord("send")) {
            if ((state & kInRange) && positionSet) {
                // At the staff end a key of 0 needs no signature.
                if (const int key = NormaliseKey(e)) insert(key);
            } else if (pendingRestore) {
                if (positionSet) insert(d);
                pendingRestore = false;
            }
            positionSet = false;
        }
    }
    if (edits.empty()) return;

    platform::Point origin;
    m.GetStaffOrigin(origin, kEditRow);
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(ctx, kEditRow);
    const std::uint8_t settings = part.settings();
    // Alignment waits until every staff of the system has its signatures (aligning after each
    // insertion measures the staves with their old signatures). With the cancellations kept, an
    // update between the edits derives nothing the update after them does not do again: the
    // staff is updated once.
    part.setSettings(std::uint8_t(settings | kKeepKeyCancellations | kNoAlignment));
    applyRightToLeft(edits, [&](const SignatureEdit& edit) {
        const int kind = edit.value < 0 ? 1 : 16;
        int count = std::abs(edit.value);
        if (edit.offset < 0) {
            const int at = store::InsertKeySignatureRecord(ctx, edit.x, kind, count);
            if (at < 0) return;
            // Placed as the signature tools place one: at its x, a staff height wide.
            store::KeySigRec key(staffBlock(m).record(at));
            const int h = staffBlock(m).staffHeight();
            key.setInsertX(std::int16_t(edit.x));
            key.setBox({std::int16_t(edit.x), 0, std::int16_t(edit.x + h), std::int16_t(h)});
            key.setAnchorDx(0);
            return;
        }
        if (count > 7) {
            m_failed = 1;
            count = 7;
        }
        const store::KeySigRec key(staffBlock(m).record(edit.offset));
        // Already as wanted; two empty signatures also count as equal on the next line, whatever
        // their kind.
        if (key.kind() == kind && key.count() == count) return;
        if (key.count() == 0 && count == 0) return;
        if (edit.cancelled) key.setPreviousKind(std::uint8_t(edit.cancelled));
        store::SetKeySignatureRecordAt(ctx, {origin.x + edit.x, origin.y + edit.y}, kind, count);
    });
    // Put back before the update, which would otherwise leave the cancellation bytes alone.
    store::CurrentScorePartBlock(ctx, kEditRow).setSettings(settings);
    store::UpdateStaffSignatures(ctx, kEditRow);
    m_alignSystems = true;
}

int Transposer::TransposeClefs(int target) {
    if (m_progress) platform::SetProgressPos(0);
    int state = 0;
    forEachStaff([&](bool firstSystemOfPage, int index) {
        if (firstSystemOfPage && index == 0) state = m_from < 2 ? kInRange : 0;
        if (m_partFilter >= 0 && m_model->GetStaffPartRef(kEditRow, index) != m_partFilter) return;
        clefsOfStaff(target, state);
    });
    alignChangedSystems();
    return 1;
}

// In the range the staff is to hold the target clef alone: clef changes go, other clefs become the
// target, and one is inserted where the range starts under another clef. After the range the clef
// last in force there comes back.
void Transposer::clefsOfStaff(int target, int& state) {
    ScoreModel& m = *m_model;
    store::ScoreContext& ctx = *m.GetContext();
    store::StaffBlockRef b = staffBlock(m);
    const StaffMetrics metrics = ComputeStaffMetrics(m, kEditRow, nullptr);
    std::vector<SignatureEdit> edits;
    int remembered = 1;
    bool pendingInsert = false, afterRange = false, restoreAllowed = true, firstAfter = true;
    int insertX = 0;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = tagAt(r);
        if (tag == tagWord("clef")) {
            const store::ClefRec clef(r);
            const int code = clef.clefCode();
            // Not updated while afterRange is set, so it still holds the clef to restore.
            if (!afterRange) remembered = code;
            const SignatureEdit at{clef.box().left, clef.box().top, off, target};
            if (state & kInRange) {
                if (clef.isClefChange()) {
                    SignatureEdit del = at;
                    del.remove = true;
                    edits.push_back(del);
                } else if (clef.clefByte() != target) {
                    edits.push_back(at);
                }
                pendingInsert = false;
            } else if (afterRange && firstAfter) {
                firstAfter = false;
                // The target clef is still in force at this point after the range, so a change to
                // it would say nothing new.
                if (code == target) {
                    SignatureEdit del = at;
                    del.remove = true;
                    edits.push_back(del);
                }
            }
        } else if (tag == tagWord("barl")) {
            if (afterRange && restoreAllowed) {
                if (pendingInsert && remembered != target) edits.push_back({insertX, 0, -1, remembered | 0x80});
                pendingInsert = false;
                afterRange = false;
            }
            const bool wasInRange = state & kInRange;
            if (wasInRange && pendingInsert) {
                // The first measure of the range is over without a clef of its own: the target
                // goes in at its start.
                if (remembered != target) edits.push_back({insertX, 0, -1, target | 0x80});
                pendingInsert = false;
            }
            const int raw = store::BarLineRec(r).measureNumber();
            state = inRange(std::abs(raw)) ? state | kInRange : state & ~kInRange;
            if (wasInRange && !(state & kInRange)) {
                afterRange = true;
                const int next = store::streams::nextRecord(b, off);
                // A clef directly behind the last bar line of the range sets the clef itself; no
                // old one is restored.
                if (next >= 0 && tagAt(b.record(next)) == tagWord("clef")) restoreAllowed = false;
            }
            if (raw > 0 && (std::abs(raw) == m_from || afterRange)) {
                insertX = store::RecordView(r).box().right + metrics.lineSpacing;
                pendingInsert = true;
            }
        } else if (tag == tagWord("send")) {
            if ((state & kInRange) && pendingInsert && remembered != target) {
                edits.push_back({insertX, 0, -1, target | 0x80});
            }
        }
    }
    if (edits.empty()) return;
    platform::Point origin;
    m.GetStaffOrigin(origin, kEditRow);
    applyRightToLeft(edits, [&](const SignatureEdit& e) {
        const platform::Point p{origin.x + e.x, origin.y + e.y};
        // An insertion has no record to point at and takes the middle of the staff; the others aim
        // at the corner of the clef's own box.
        if (e.offset < 0) store::InsertClef(ctx, {origin.x + e.x, origin.y + metrics.height / 2}, e.value);
        else if (e.remove) store::DeleteClefAt(ctx, p);
        else store::SetClefAt(ctx, p, e.value);
    });
    store::UpdateStaffSignatures(ctx, kEditRow);
    m_alignSystems = true;
}

// Sets one bit for each voice met between the record after `from` and the next bar line or staff
// end. Voice numbers must stay below the width of an unsigned.
int CountVoicesInMeasure(ScoreModel& model, int row, int from, int* end) {
    store::StaffBlockRef b = model.GetRowStaffBlock(row);
    unsigned voices = 0;
    int off = store::streams::nextRecord(b, from);
    for (; off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = tagAt(b.record(off));
        if (tag == tagWord("barl") || tag == tagWord("send")) break;
        if (tag == tagWord("stem")) voices |= 1u << store::StemRec(b.record(off)).voice();
    }
    if (end) *end = off;
    int n = 0;
    // Each round clears the lowest bit set: 101 becomes 100, then 0, which counts 2 voices.
    for (; voices; voices &= voices - 1) ++n;
    return n;
}

// With `below` the stem is to point up, otherwise down. The result is 1 when the stem was changed,
// 0 for a rest or a stem that already points the right way.
int SetColumnStemDirection(ScoreModel& model, int row, int column, int stem, bool below) {
    store::StaffBlockRef b = model.GetRowStaffBlock(row);
    const store::StemRec s(b.record(stem));
    if (s.isRest()) return 0;  // rests keep their place
    const std::uint8_t want = below ? store::StemRec::kUp : store::StemRec::kDown;
    const int sides = s.stemFlags() & (store::StemRec::kDown | store::StemRec::kUp);
    if (sides == want) return 0;
    // A stem with a direction is flipped as a whole; one without any only gets its flag.
    if (sides) layout::FlipStemRecord(b, stem);
    else s.setStemFlags(std::uint8_t(s.stemFlags() | want));
    relayoutColumn(model, column);
    return 1;
}

void StemPositionSums::AddNote(int stem, int position) {
    // Stems of a beam group share one sum, so that Apply turns them all the same way.
    const auto group = m_groupOfStem.find(stem);
    Sums& sums = group != m_groupOfStem.end() ? m_byGroup[group->second] : m_byStem[stem];
    sums.sum += position;
    ++sums.count;
}

int StemPositionSums::Apply(ScoreModel& m) {
    int turned = 0, turnedBeamed = 0;
    for (const auto& [s, sums] : m_byStem)
        if (!m_groupOfStem.contains(s)) turned += SetColumnStemDirection(m, kEditRow, m_columnOfStem[s], s, sums.below());
    for (const auto& [s, g] : m_groupOfStem)
        turnedBeamed += SetColumnStemDirection(m, kEditRow, m_columnOfStem[s], s, m_byGroup[g].below());
    // Turning columns one at a time lays out a beam while other stems of its group have yet to
    // turn, so the groups are laid out again at the end.
    if (turnedBeamed) relayoutBeamGroups(m);
    *this = StemPositionSums();
    return turned + turnedBeamed;
}

// Gathers the note positions of each staff by stem or beam group in one walk; stems are turned
// only when that walk is over.
int Transposer::AdjustStems() {
    ScoreModel& m = *m_model;
    if (m_progress) platform::SetProgressPos(0);
    int lineState = 0;
    forEachStaff([&](bool firstSystemOfPage, int index) {
        if (firstSystemOfPage && index == 0) lineState = m_from < 2 ? kInRange : 0;
        int state = lineState;
        if (m_partFilter >= 0 && m.GetStaffPartRef(kEditRow, index) != m_partFilter) return;
        const StaffMetricsScope sameStaff(m);
        StemPositionSums sums;
        store::StaffBlockRef b = staffBlock(m);
        int end = 0;
        int off = 0;
        if (CountVoicesInMeasure(m, kEditRow, 0, &end) != 1) off = end;
        int stem = -1, column = -1;
        const auto treated = [&] { return (state & (kInRange | kVoiceMatches)) == (kInRange | kVoiceMatches); };
        for (; off >= 0; off = store::streams::nextRecord(b, off)) {
            std::uint8_t* r = b.record(off);
            const store::TagWord tag = tagAt(r);
            if (tag == tagWord("barl")) {
                state = inRange(measureNumber(store::BarLineRec(r))) ? state | kInRange : state & ~kInRange;
                int measureEnd = 0;
                if (CountVoicesInMeasure(m, kEditRow, off, &measureEnd) != 1) {
                    off = measureEnd;  // the walk goes on after the bar line ending the skipped measure
                    stem = -1;
                    if (off < 0) break;
                }
            } else if (store::streams::isColumnTag(tag)) {
                column = off;
            } else if (tag == tagWord("stem")) {
                const bool voice = m_voiceFilter < 0 || (store::StemRec(r).voiceByte() & 0x3F) == m_voiceFilter;
                state = voice ? state | kVoiceMatches : state & ~kVoiceMatches;
                stem = off;
                sums.AddStem(column, off);
            } else if ((tag == tagWord("beam") || tag == tagWord("bea~")) && stem >= 0 && treated()) {
                sums.JoinGroup(stem, tag == tagWord("beam") ? store::BeamRec(r).linkId() : store::BeamContRec(r).linkId());
            } else if (tag == tagWord("not~") && stem >= 0 && treated()) {
                sums.AddNote(stem, store::NoteRec(r).step());
            }
        }
        // The voice bit belongs to the last stem of this staff and is not carried on.
        if (index == 0) lineState = state & kInRange;
        // Comes after the walk, since turning a stem lays out its column again and may shift the
        // offsets.
        sums.Apply(m);
    });
    return 1;
}

}  // namespace model
