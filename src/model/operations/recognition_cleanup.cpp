/*
 * Repairs a recognized score in place through a series of staff passes that RunRecognitionCleanup
 * runs in a fixed order. Empty boxes are laid out again and columns lying on signatures removed,
 * then voices are joined, and after that slurs, ties and accidentals are corrected. The passes
 * read a staff as a stream of tagged records and remember records by offset, so an insertion or
 * removal makes the offsets behind it stale; they then resume from an earlier offset, return, or
 * fetch the block again. Boxes and curve points share one coordinate system with y growing
 * downward, which lets the overlap tests compare them directly.
 */
#include "model/operations/recognition_cleanup.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "model/area_selection.h"
#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "model/staff_metrics.h"
#include "model/stem_voice_commands.h"
#include "model/tie_insertion.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/short_rect.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::tagWord;

// A box may arrive with its sides swapped; the overlap tests need left <= right and top <= bottom.
store::ShortRect ordered(store::ShortRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

bool emptyBox(const store::ShortRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Edges are exclusive: 0..10 and 10..20 touch but do not intersect, and a box without width or
// height intersects nothing.
bool intersects(const store::ShortRect& a, const store::ShortRect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

store::ShortRect united(const store::ShortRect& a, const store::ShortRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The side of a curve's control points against the line through its ends: 0 above (at or), 1
// below; the farther control point decides when they part.
int curveSide(const store::CurveRec& c) {
    const int x0 = c.pointX(0), y0 = c.pointY(0), x3 = c.pointX(3), y3 = c.pointY(3);
    const int slope = x3 != x0 ? (y3 - y0) / (x3 - x0) : 0;
    int side[2], distance[2];
    for (int k : {1, 2}) {
        const int lineY = y0 + slope * (c.pointX(k) - x0);
        side[k - 1] = c.pointY(k) <= lineY ? 0 : 1;
        distance[k - 1] = std::abs(c.pointY(k) - lineY);
    }
    if (side[0] == side[1]) return side[0];
    // With both ends at y 50 and control points at 40 and 70 the distances are 10 and 20, so the
    // second point decides and the curve counts as below. Equal distances also go to the second.
    return distance[0] > distance[1] ? side[0] : side[1];
}

}  // namespace

// Lays out a column again when its own box or that of one of its stems is empty, then corrects the
// place of the staff end record.
int CStemRectRepairPass::VisitStaff() {
    ScoreModel& m = *m_model;
    store::ScoreContext* ctx = m.GetContext();
    if (!ctx) return 1;
    m_scanner.Init(m_model, m_row);
    for (int stem = m_scanner.ScanToTag(0, tagWord("stem")); stem >= 0; stem = m_scanner.ScanToTag(stem, tagWord("stem"))) {
        const int column = m_scanner.LastColumn();
        if (column < 0) continue;
        // Fetched again for each stem, because the relayout of an earlier column may have changed
        // the staff block.
        store::StaffBlockRef b = m.GetRowStaffBlock(m_row);
        const store::ShortRect columnBox = store::RecordView(b.record(column)).box();
        const store::ShortRect stemBox = store::RecordView(b.record(stem)).box();
        if (!emptyBox(columnBox) && !emptyBox(stemBox)) continue;
        if (store::SetCursorToNote(*ctx, m_row, column, stem, 0) >= 0) m.RelayoutNoteColumn(column, 1, m_row, 0);
    }
    // A staff end inside the staff: moved just past it.
    const StaffMetrics metrics = ComputeStaffMetrics(m, m_row, nullptr);
    store::StaffBlockRef b = m.GetRowStaffBlock(m_row);
    if (!b) return 1;
    const int end = b.sendOffset();
    if (end > 0 && store::loadTag(b.record(end)) == tagWord("send")) {
        const store::RecordView send(b.record(end));
        store::ShortRect box = send.box();
        if (box.left < metrics.width) {
            // The upper limit of 32766 leaves room for right = left + 1 in 16 bits. A staff 1000
            // wide and 40 high gets its end at 1040..1041.
            box.left = std::int16_t(std::clamp(metrics.width + metrics.height, -32768, 32766));
            box.right = std::int16_t(box.left + 1);
            send.setBox(box);
        }
    }
    return 1;
}

// Collects the boxes of clefs, time signatures and key signatures as areas where no stem belongs.
// Boxes that overlap grow into one area and so share a slot of the fixed array; the scan stops
// when the array is full.
SignatureAreas::SignatureAreas(store::StaffBlockRef b, int staffHeight) {
    if (!b) return;
    const int h = staffHeight;
    for (int off = 0; off >= 0 && m_count < kMaxAreas; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (tag != tagWord("clef") && tag != tagWord("tmsg") && tag != tagWord("kysg")) continue;
        store::ShortRect r = ordered(store::RecordView(b.record(off)).box());
        // A signature near the staff's start claims the margin as well: with a height of 40, a box
        // starting left of 80 is stretched to reach back to 0 and to cover -40..80, one staff
        // height above and below the staff.
        if (r.left < 2 * h) {
            r.left = std::min<std::int16_t>(r.left, 0);
            r.top = std::int16_t(std::min(int(r.top), -h));
            r.bottom = std::int16_t(std::max(int(r.bottom), 2 * h));
        }
        bool merged = false;
        for (int i = 0; i < m_count && !merged; ++i)
            if (intersects(m_areas[std::size_t(i)], r)) {
                // The box joins the first area it meets. Areas that come to overlap through this
                // growth stay separate, which does not change what overlaps answers.
                m_areas[std::size_t(i)] = united(m_areas[std::size_t(i)], r);
                merged = true;
            }
        if (!merged) m_areas[std::size_t(m_count++)] = r;
    }
}

bool SignatureAreas::overlaps(store::ShortRect stem) const {
    // A full array may lack signatures further along the staff, so no overlap is reported at all.
    if (m_count >= kMaxAreas) return false;
    const store::ShortRect box = ordered(stem);
    return std::any_of(m_areas.begin(), m_areas.begin() + m_count, [&](const store::ShortRect& a) { return intersects(a, box); });
}

// Removes the whole column of the first stem that lies on a signature area and returns at once,
// because the removal shifts the records the scanner is walking. True tells the caller to search
// again; false ends its loop.
bool CSignatureOverlapPass::deleteOneOverlap(const SignatureAreas& areas) {
    ScoreModel& m = *m_model;
    store::ScoreContext* ctx = m.GetContext();
    m_scanner.Init(m_model, m_row);
    for (int stem = m_scanner.ScanToTag(0, tagWord("stem")); stem >= 0; stem = m_scanner.ScanToTag(stem, tagWord("stem"))) {
        store::StaffBlockRef b = m.GetRowStaffBlock(m_row);
        if (!areas.overlaps(store::RecordView(b.record(stem)).box())) continue;
        const int column = m_scanner.LastColumn();
        if (column < 0) continue;
        const int length = store::ColumnLength(b.record(column), b.record(b.sendOffset()));
        // The cursor has to stand on the column record, since the removal cuts the given length
        // from there. A column that cannot be measured or reached is left and the search goes on.
        if (length <= 0 || store::SetRecordOffset(*ctx, m_row, column) < 0) continue;
        return store::RemoveAtCursor(*ctx, m_row, length) != nullptr;
    }
    return false;
}

int CSignatureOverlapPass::VisitStaff() {
    const StaffMetrics metrics = ComputeStaffMetrics(*m_model, m_row, nullptr);
    const SignatureAreas areas(m_model->GetRowStaffBlock(m_row), metrics.height);
    // A staff full of signature areas keeps its columns: the search finds none.
    if (areas.count() == 0 || areas.count() >= SignatureAreas::kMaxAreas) return 1;
    // Each round scans again from the start of the staff, for at most 32 removals. The areas are
    // boxes, not offsets, so they need no rebuilding in between.
    for (int i = 0; i < 32 && deleteOneOverlap(areas); ++i) {
    }
    return 1;
}

// Ties the remaining notes of a chord after one of them got its tie. The result is the offset of
// the first record past the chord, where the caller resumes, or a negative value at the end of the
// stream.
int CSlurPageTiePass::tieChord(int stem) {
    ScoreModel& m = *m_model;
    store::StaffBlockRef b = m.GetRowStaffBlock(m_row);
    int left = store::StemRec(b.record(stem)).noteCount();
    // side is the bend of the last curve met while no note was waiting; pending is a note whose
    // tie is still undecided.
    int side = -1, pending = -1;
    int off = store::streams::nextRecord(b, stem);
    for (; off >= 0; off = store::streams::nextRecord(m.GetRowStaffBlock(m_row), off)) {
        // InsertTieToNextNote changes the staff, so the block is taken anew at each step.
        b = m.GetRowStaffBlock(m_row);
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (tag == tagWord("tieb")) {
            const int curve = curveSide(store::CurveRec(r));
            // A waiting note is tied once the next curve bends the same way as the one before it;
            // a curve that bends the other way leaves it waiting.
            if (pending < 0) side = curve;
            else if (curve == side && InsertTieToNextNote(m, pending, side)) pending = -1;
            continue;
        }
        // Behind the last note just tie records still belong to the chord; the first record of
        // another kind ends the walk.
        if (left <= 0 || tag != tagWord("not~")) break;
        const bool last = --left == 0;
        if (store::NoteRec(r).tieBits() != 0) continue;
        // With no curve seen yet, the chord's last note is tied below and an earlier one above.
        if (side < 0) InsertTieToNextNote(m, off, last ? kTieBelow : kTieAbove);
        else if (!last) pending = off;
        else InsertTieToNextNote(m, off, kTieBelow);
    }
    return off;
}

// Turns slurs that stand for ties across a page break into ties. A slur that ends within the first
// column is the tail of such a tie and is removed; a slur with exactly one column between its
// start and the staff end is replaced by a tie on the note at its start.
int CSlurPageTiePass::VisitStaff() {
    ScoreModel& m = *m_model;
    const int row = m_row;
    const bool lastPage = m.GetRowPageIndex(row) + 1 >= m.GetRowPageCount(row);
    const bool firstSystem = m.GetRowSystemIndex(row) == 0;
    const bool lastSystem = m.GetRowSystemIndex(row) + 1 >= m.GetRowSystemCount(row);
    // A page break touches the first and last system of a page, so those between are skipped,
    // except on the last page, where no system is.
    if (!lastPage && !firstSystem && !lastSystem) return 1;
    int slur = -1, end = -1, after = 0, columns = 0, beforeSlurs = 0;
    bool second = false;
    // Each removal shortens the staff, so the restarts end.
    for (int off = 0; off >= 0;) {
        store::StaffBlockRef b = m.GetRowStaffBlock(row);
        // Away from the page's last system the first column is enough, since a tie from the page
        // before has to end there.
        if (!b || (!lastSystem && columns > 1)) break;
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (tag == tagWord("slur")) {
            if (slur < 0) slur = off;
            else second = true;
        } else if (tag == tagWord("vrte")) {
            ++columns;
            if (slur >= 0) {
                // A second column after the slur's start means that it spans further notes, so the
                // search forgets it and it stays in the score.
                if (++after > 1) slur = end = -1, after = 0, second = false;
            } else {
                // The last column before a slur is a place to resume from: removing records behind
                // it leaves this offset valid.
                beforeSlurs = off;
            }
        } else if (tag == tagWord("slu-") && slur >= 0) {
            if (store::CurveRec(r).linkId() == store::CurveRec(b.record(slur)).linkId()) end = off;
            if (end >= 0 && columns == 1) {
                // The end of a tie begun on the page before.
                store::RemoveRecordAt(b, end);
                // The end record lies behind the start record and is removed first, so the start's
                // offset is still right here.
                store::RemoveRecordAt(b, slur);
                // The column count returns to 0 because the resumed walk reads the first vrte once
                // more.
                slur = end = -1, after = 0, columns = 0;
                off = second ? 0 : beforeSlurs;
                second = false;
                continue;
            }
        } else if (tag == tagWord("send") && slur >= 0 && end >= 0 && after == 1) {
            // Side and start point are read before the removals, after which the slur's record is
            // gone.
            const store::CurveRec curve(b.record(slur));
            const int side = curveSide(curve);
            constexpr int kLeftOfSlurStart = 10;  // the note stands just before the slur's start
            const int x = curve.pointX(0) - kLeftOfSlurStart, y = curve.pointY(0);
            store::RemoveRecordAt(b, end);
            store::RemoveRecordAt(b, slur);
            slur = end = -1;
            NotePositionIterator note;
            // The slur has been removed by now; when no note lies at the point or the tie cannot
            // be made, the break below ends the pass for this staff.
            if (side >= 0 && note.InitAtPoint(&m, row, x, y) && note.note > 0 && InsertTieToNextNote(m, note.note, side)) {
                if (second) {
                    second = false;
                    off = beforeSlurs;
                    continue;
                }
                // The rest of the chord is tied as well and the walk goes on behind it; a negative
                // offset ends the loop.
                off = tieChord(note.stem);
                continue;
            }
            break;
        }
        off = store::streams::nextRecord(b, off);
    }
    return 1;
}

// Lifts a slur that bends upward and cuts into a beam until its points clear the beam's top. The
// last two slurs and the last two beams are remembered, so a pair is found whichever record comes
// first. Records are changed in place without insertions or removals, so the offsets stay valid
// throughout.
int CSlurBeamPass::VisitStaff() {
    ScoreModel& m = *m_model;
    store::StaffBlockRef b = m.GetRowStaffBlock(m_row);
    if (!b) return 1;
    struct Seen {
        int offset = -1;
        store::ShortRect box{};
    };
    std::array<Seen, 2> slurs, beams;
    int nextSlur = 0, nextBeam = 0;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = store::loadTag(r);
        const bool isSlur = tag == tagWord("slur"), isBeam = tag == tagWord("beam");
        if (!isSlur && !isBeam) continue;
        // The slots are used in turn: a third slur takes the place of the first.
        Seen& slot = isSlur ? slurs[std::size_t(nextSlur++ % 2)] : beams[std::size_t(nextBeam++ % 2)];
        slot = {off, ordered(store::RecordView(r).box())};
        if (nextSlur == 0 || nextBeam == 0) continue;
        const Seen* beam = nullptr;
        const Seen* slur = nullptr;
        for (const Seen& be : beams) {
            if (be.offset < 0) continue;
            for (const Seen& s : slurs)
                if (s.offset >= 0 && intersects(be.box, s.box)) {
                    beam = &be, slur = &s;
                    break;
                }
            if (beam) break;
        }
        if (!beam) continue;
        const store::CurveRec curve(b.record(slur->offset));
        if (curveSide(curve) != 0) continue;
        int v = 0;
        // v becomes the largest lift needed, as a negative number: with the beam's top at 20 and
        // points over the beam at y 25 and 32 it is -12. Points beside the beam do not count, and
        // 0 means that the curve is clear already.
        for (int k = 0; k < 4; ++k)
            if (curve.pointX(k) >= beam->box.left && curve.pointX(k) <= beam->box.right)
                v = std::min(v, beam->box.top - curve.pointY(k));
        if (v == 0) continue;
        auto lift = [&](const store::CurveRec& c, const store::ShortRect& box) {
            c.setBox(box);
            // The four points move by the same amount, so the curve keeps its shape.
            for (int k = 0; k < 4; ++k) c.setPoint(k, c.pointX(k), std::int16_t(c.pointY(k) + v));
        };
        store::ShortRect box = curve.box();
        box.top = std::int16_t(box.top + v), box.bottom = std::int16_t(box.bottom + v);
        lift(curve, box);
        // The remembered box follows the move; otherwise later comparisons would still use the old
        // place.
        for (Seen& s : slurs)
            if (s.offset == slur->offset) s.box = ordered(box);
        const std::uint16_t id = curve.linkId();
        // The end record with the same link id is lifted too, so that both records keep describing
        // one curve.
        for (int c = store::streams::nextRecord(b, slur->offset); c >= 0; c = store::streams::nextRecord(b, c))
            if (store::loadTag(b.record(c)) == tagWord("slu-") && store::CurveRec(b.record(c)).linkId() == id) {
                lift(store::CurveRec(b.record(c)), box);
                break;
            }
    }
    return 1;
}

// Where two successive stems of a column point in different directions and both have a note on the
// same step, an accidental found on the later stem's note moves to the earlier stem's note.
int CUnisonAccidentalPass::VisitStaff() {
    ScoreModel& m = *m_model;
    m_scanner.Init(m_model, m_row);
    int previousStem = -1, previousColumn = -1;
    for (int stem = m_scanner.ScanToTag(0, tagWord("stem")); stem >= 0; stem = m_scanner.ScanToTag(stem, tagWord("stem"))) {
        store::StaffBlockRef b = m.GetRowStaffBlock(m_row);
        const int column = m_scanner.LastColumn();
        if (previousStem >= 0 && column >= 0 && column == previousColumn) {
            const store::StemRec ps(b.record(previousStem));
            const store::StemRec cs(b.record(stem));
            store::ShortRect a = ordered(ps.box()), c = ordered(cs.box());
            // Both boxes get the same horizontal extent, so the test below depends on vertical
            // overlap.
            c.left = a.left, c.right = a.right;
            constexpr int kSides = store::StemRec::kDown | store::StemRec::kUp;
            if ((ps.stemFlags() & kSides) != (cs.stemFlags() & kSides) && intersects(a, c)) {
                // The notes of each stem: from after the stem up to the next stem.
                auto notesOf = [&](int from) {
                    std::vector<int> notes;
                    for (int off = store::streams::nextRecord(b, from); off >= 0; off = store::streams::nextRecord(b, off)) {
                        const store::TagWord t = store::loadTag(b.record(off));
                        if (t == tagWord("stem") || t == tagWord("vrte") || t == tagWord("grcn") || t == tagWord("send")) break;
                        if (t == tagWord("not~")) notes.push_back(off);
                    }
                    return notes;
                };
                for (int pn : notesOf(previousStem))
                    for (int cn : notesOf(stem)) {
                        const store::NoteRec p(b.record(pn));
                        const store::NoteRec q(b.record(cn));
                        // The sign is the accidental byte without bits 0-1, which stay with the note.
                        constexpr int kSign = 0xFC;
                        // Passes when the steps match, q has a sign and p has none: p below 4
                        // means that its sign bits are zero, and the signs must differ.
                        if (p.step() != q.step() || (p.accidental() & kSign) == (q.accidental() & kSign) ||
                            p.accidental() >= 4)
                            continue;
                        // With p at 0x01 and q at 0x0A, p becomes 0x09 and q 0x02: the sign moves
                        // while the low two bits stay where they were.
                        p.setAccidental(std::uint8_t((q.accidental() & kSign) | (p.accidental() & ~kSign)));
                        p.setAccidentalOffset(q.accidentalOffset());
                        q.setAccidental(std::uint8_t(q.accidental() & ~kSign));
                        q.setAccidentalOffset(0);
                    }
            }
        }
        previousStem = stem;
        previousColumn = column;
    }
    return 1;
}

// Marks stems in one walk over the score, then joins them one score part at a time. Returns the
// number joined, or -1 as soon as one part fails.
int JoinVoices(ScoreModel& model, int distance, int headWidth) {
    CJoinVoicesPass pass(&model, 0);
    pass.SetDistance(distance, CJoinVoicesPass::kByDirection);
    pass.SetHeadWidth(headWidth);
    pass.Walk();
    // The marked stems of each score part are joined into their columns; row 0 comes back.
    CursorPositionGuard keep(&model, 0, false);
    model.ReleaseCursorToLevel(store::kEditRow, store::kLevelScore);
    int joined = 0;
    for (int p = model.SelectRowPart(store::kEditRow, 0); p; p = model.SelectRowPart(store::kEditRow, store::kSelectNext)) {
        const int n = StemVoiceCommands(model).VerticalAlignment(distance);
        // The marks are cleared before the result is looked at, so a failed join leaves no
        // selection behind here either.
        ClearSelection(model, 0, nullptr);
        if (n < 0) return -1;
        joined += n;
    }
    return joined;
}

// With a unit of 40, option 1 gives 5, option 2 gives 10 and option 3 gives 20. -1 means no
// joining, while 0 is a usable distance that a small unit can produce, which is why the caller
// tests for >= 0.
int OffsetVoiceDistance(int option, int unit) {
    if (option <= 0) return -1;
    if (option == 1) return unit / 8;
    return (option - 1) * unit / 4;
}

void RunRecognitionCleanup(ScoreModel& model, int joinOption, int unit) {
    // Boxes come first: an empty one intersects nothing, so the passes after this would miss its
    // stem.
    CStemRectRepairPass(&model, 0).Walk();
    // Columns on signatures go before the join, so that their stems are not joined into a column
    // that stays.
    CSignatureOverlapPass(&model, 0).Walk();
    const int distance = OffsetVoiceDistance(joinOption, unit);
    if (distance >= 0) JoinVoices(model, distance, unit);
    // The current score part's pages; a row standing above the score parts counts them all.
    const int pages = model.GetRowPageCount(store::kEditRow) >= 0 ? model.GetRowPageCount(store::kEditRow) : ScoreScanner(&model, store::kEditRow).CountAllPages();
    // In a score of one page no slur can cross a page break.
    if (pages > 1) CSlurPageTiePass(&model, 0).Walk();
    CSlurBeamPass(&model, 0).Walk();
    CUnisonAccidentalPass(&model, 0).Walk();
    // The score parts leave recognition as a file read back holds them: the option byte allows the
    // full four stems per column (the dropped mark, bit 7, kept) and bit 7 of the settings byte is
    // clear; a Save As of the score opened again then writes the same bytes.
    CursorPositionGuard keep(&model, store::kEditRow, false);
    model.ReleaseCursorToLevel(store::kEditRow, store::kLevelScore);
    for (int p = model.SelectRowPart(store::kEditRow, 0); p; p = model.SelectRowPart(store::kEditRow, store::kSelectNext)) {
        const store::ScorePartBlockRef part = store::CurrentScorePartBlock(*model.GetContext(), store::kEditRow);
        if (!part) continue;
        // A limit byte of 0x83 becomes 0x84, and 0x02 becomes 0x04.
        part.setVoiceLimit(std::uint8_t((part.voiceLimit() & 0x84) | 4));
        part.setSettings(std::uint8_t(part.settings() & 0x7F));
    }
}

}  // namespace model
