// Slurs and ties of the NIFF import. A slur's chunks hang on its first and last stems under one
// id and are built once the staff's columns are laid out; a slur whose ends lie in different
// staves is not built. Ties are built once the whole score is in, from their first note to the
// next note of its pitch.
#include <algorithm>

#include "model/column_cursor.h"
#include "model/layout/curves.h"
#include "model/layout/layout_hooks.h"
#include "model/score_scanner.h"
#include "model/staff_metrics.h"
#include "niff/import_chunks.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/spanners.h"
#include "store/staff_block_editing.h"
#include "store/stream_steps.h"
#include "model/layout/entry_points.h"

namespace niff {

using store::kEditRow;

namespace {
std::int16_t i16(int v) { return std::int16_t(std::clamp(v, -32768, 32767)); }
}  // namespace

namespace import_walk {

namespace {

platform::Point plus(platform::Point a, platform::Point b) { return {a.x + b.x, a.y + b.y}; }
bool known(platform::Point p) { return p.x != kUnset && p.y != kUnset; }

// Marks the columns (and grace columns) of row 0's staff whose box holds one of the page
// points as selected, for the insertion to span; their offsets.
std::vector<int> selectColumnsAt(StaffWalk& w, std::initializer_list<platform::Point> points) {
    std::vector<int> marked;
    store::StaffBlockRef b = w.score.GetRowStaffBlock(kEditRow);
    if (!b) return marked;
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off)) {
        std::uint8_t* r = b.record(off);
        const store::TagWord t = store::loadTag(r);
        if (t != store::tagWord("vrte") && t != store::tagWord("grcn")) continue;
        const store::ShortRect c = store::RecordView(r).box();
        for (const platform::Point& p : points) {
            const int x = p.x - w.scale.left, y = p.y - w.scale.top;
            if (x >= c.left && x <= c.right && y >= c.top && y <= c.bottom && !(r[5] & 1)) {
                r[5] |= 1;
                marked.push_back(off);
            }
        }
    }
    return marked;
}

void clearSelection(StaffWalk& w) {
    store::StaffBlockRef b = w.score.GetRowStaffBlock(kEditRow);
    for (int off = 0; b && off >= 0; off = store::streams::nextTopLevel(b, off)) b.record(off)[5] &= ~1;
}

}  // namespace

void ApplyNiffSlurNode(StaffWalk& w, std::size_t slur, int stem, const platform::Point* stemPoint) {
    const CNiffParser& p = w.p;
    std::int32_t id = 0;
    if (!tagShort(p, slur, kTagId, &id)) return;
    std::uint8_t* r = recordAt(w.score, stem);
    if (!r || store::loadTag(r) != store::tagWord("stem")) return;
    const store::ShortRect box = store::RecordView(r).box();
    const bool up = r[18] & 0x08;
    int direction = up ? 1 : -1;
    if (const std::span<const std::uint8_t> d = p.TagData(p.FindTag(slur, kTagTieDirection)); !d.empty())
        direction = d[0] == 1 ? -1 : 1;
    // Where the slur's offsets count from: the stem's own point, else the end of the stem by its
    // head (staff-relative).
    const platform::Point anchor = stemPoint ? platform::Point{stemPoint->x - w.scale.left, stemPoint->y - w.scale.top}
                                             : platform::Point{up ? box.right : box.left, up ? box.top : box.bottom};
    const platform::Point centre{w.scale.left + (box.left + box.right) / 2, w.scale.top + (box.top + box.bottom) / 2};
    std::int32_t px = 0, py = 0;
    const bool placed = placementOf(p, slur, &px, &py);
    const platform::Point point = placed ? plus(anchor, {w.scale.x(px), w.scale.y(py)}) : platform::Point{kUnset, kUnset};
    NiffSlurEntry& e = w.slurs[id];
    std::int32_t cx = 0, cy = 0;
    if (hasTag(p, slur, kTagNodes)) {
        e.start = point;
        e.outgoing = placed && tagPoint(p, slur, kTagOutgoing, &cx, &cy) ? plus(point, {w.scale.x(cx), w.scale.y(cy)})
                                                                          : platform::Point{kUnset, kUnset};
        e.direction = direction;
        e.invisible = hasTag(p, slur, kTagInvisible);
        e.startStem = centre;
    } else {
        e.end = point;
        e.incoming = placed && tagPoint(p, slur, kTagIncoming, &cx, &cy) ? plus(point, {w.scale.x(cx), w.scale.y(cy)})
                                                                          : platform::Point{kUnset, kUnset};
        e.endStem = centre;
    }
}

void BuildNiffSlurs(StaffWalk& w) {
    for (const auto& [id, e] : w.slurs) {
        if (!known(e.startStem) || !known(e.endStem)) continue;
        const platform::Point a = e.startStem, z = e.endStem;
        const store::ShortRect area{i16(std::min(a.x, z.x)), i16(std::min(a.y, z.y)), i16(std::max(a.x, z.x)),
                                    i16(std::max(a.y, z.y))};
        selectColumnsAt(w, {a, z});
        const int pair = store::InsertLineSymbol(w.ctx, area, store::kTypeSlur, 0, false, false, false);
        clearSelection(w);
        if (pair < 0) continue;
        store::StaffBlockRef b = w.score.GetRowStaffBlock(kEditRow);
        const int first = pair & 0xFFFF, second = int(std::uint32_t(pair) >> 16);
        if (!b || !store::streams::tagAt(b, first, store::tagWord("slur"))) continue;
        store::storeI16(b.record(first) + 6, 0);
        hide(b.record(first), e.invisible);
        const store::ShortRect spanned = store::RecordView(b.record(first)).box();
        const int h = w.scale.lineHeight;
        const store::ShortRect columns{spanned.left, i16(-4 * h), spanned.right, i16(5 * h)};
        const bool ends = known(e.start) && known(e.end);
        const bool controls = ends && known(e.outgoing) && known(e.incoming);
        const store::ShortRect endRect{i16(e.start.x), i16(e.start.y), i16(e.end.x), i16(e.end.y)};
        const store::ShortRect controlRect{i16(e.outgoing.x), i16(e.outgoing.y), i16(e.incoming.x),
                                           i16(e.incoming.y)};
        if (w.score.LayoutSlurCurve(first, second, columns, e.direction, ends ? &endRect : nullptr,
                                    controls ? &controlRect : nullptr) < 0) {
            // Nothing else was inserted since: the pair is still where the insertion put it.
            store::StaffBlockRef s = w.score.GetRowStaffBlock(kEditRow);
            store::RemoveRecordAt(s, std::max(first, second));
            store::RemoveRecordAt(w.score.GetRowStaffBlock(kEditRow), std::min(first, second));
        }
    }
    w.slurs.clear();
}

}  // namespace import_walk

namespace {

constexpr int kTieRecordLength = 42;
// Tie marks of a note (byte 11): the start's high nibble, the end's low one; a tie that runs on
// into the next system has marks of its own.
constexpr std::uint8_t kTieBelowStart = 0xC0, kTieBelowEnd = 0x0C, kTieAboveStart = 0x80, kTieAboveEnd = 0x08;
constexpr std::uint8_t kTieOnBelowStart = 0x90, kTieOnBelowEnd = 0x09, kTieOnAboveStart = 0xA0, kTieOnAboveEnd = 0x0A;
// The layout's choice: below for a note under the middle line (step 132).
constexpr int kMiddleLineStep = 132;
// How many notes of the next system's opening measure are looked at for the end of a tie.
constexpr int kOpeningNotes = 32;

bool isTag(store::StaffBlockRef b, int off, const char (&tag)[5]) { return store::streams::tagAt(b, off, store::tagWord(tag)); }

int stemBefore(store::StaffBlockRef b, int offset) {
    int stem = -1;
    for (int off = 0; off >= 0 && off < offset; off = store::streams::nextRecord(b, off))
        if (isTag(b, off, "stem")) stem = off;
    return stem;
}

// The next note of the same step in a later column of the staff, or -1.
int nextSamePitchNote(store::StaffBlockRef b, int note) {
    const int step = store::NoteRec(b.record(note)).effectiveStep();
    bool laterColumn = false;
    for (int off = store::streams::nextRecord(b, note); off >= 0; off = store::streams::nextRecord(b, off)) {
        if (isTag(b, off, "send")) break;
        if (isTag(b, off, "vrte")) laterColumn = true;
        if (laterColumn && isTag(b, off, "not~") && store::NoteRec(b.record(off)).effectiveStep() == step) return off;
    }
    return -1;
}

// A note of the step in the opening measure of the staff that ends no tie yet, or -1.
int openingNoteOfStep(store::StaffBlockRef b, int step) {
    int looked = 0;
    bool columnSeen = false;
    for (int off = 0; off >= 0 && looked < kOpeningNotes; off = store::streams::nextRecord(b, off)) {
        if (isTag(b, off, "send") || (isTag(b, off, "barl") && columnSeen)) break;
        if (isTag(b, off, "vrte")) columnSeen = true;
        if (!isTag(b, off, "not~")) continue;
        ++looked;
        const store::NoteRec n(b.record(off));
        if (n.effectiveStep() == step && !(n.tieBits() & 0x0F)) return off;
    }
    return -1;
}

// The right edge of the staff's opening clef, key and time signatures; 0 without them.
int openingSignsEnd(store::StaffBlockRef b) {
    int edge = 0;
    for (int off = store::streams::nextRecord(b, 0); off > 0; off = store::streams::nextRecord(b, off)) {
        if (isTag(b, off, "barl")) continue;
        if (!isTag(b, off, "clef") && !isTag(b, off, "kysg") && !isTag(b, off, "tmsg")) break;
        edge = std::max<int>(edge, store::RecordView(b.record(off)).box().right);
    }
    return edge;
}

// A tie record's link, voice and curve from x0 to x3 half a space off the note at `step`.
void fillTie(model::ScoreModel& score, std::uint8_t* record, std::uint16_t link, int voice, int x0, int x3, int step,
             bool below, bool runsOn) {
    const model::StaffMetrics m = model::ComputeStaffMetrics(score, kEditRow, nullptr);
    const int y = m.PositionToY(step, 0) + (below ? m.lineSpacing / 2 : -m.lineSpacing / 2);
    const platform::Point p0{x0, y}, p3{std::max(x3, x0 + 1), y};
    platform::Point c1, c2;
    model::ComputeCurvePoints(p0.x, p0.y, p3.x, p3.y, below ? 1 : 0, &c1, &c2, 1);
    const store::CurveRec r(record);
    r.setLinkId(link);
    r.setVoice(std::int16_t(voice));
    if (runsOn) r.setStyleByte(std::uint8_t(r.styleByte() | 1));
    r.setPoint(0, i16(p0.x), i16(p0.y));
    r.setPoint(1, i16(c1.x), i16(c1.y));
    r.setPoint(2, i16(c2.x), i16(c2.y));
    r.setPoint(3, i16(p3.x), i16(p3.y));
    r.setBox({i16(p0.x), i16(std::min({p0.y, c1.y, c2.y})), i16(p3.x), i16(std::max({p0.y, c1.y, c2.y}))});
}

// Row 0 onto the staff of the same index in the system after the tie's, on its page or the next.
bool selectNextSystemStaff(model::ScoreModel& score, const NiffPendingTie& t) {
    int page = t.page, system = t.system + 1;
    if (score.SelectRowPart(kEditRow, 0) != store::kLevelScorePart ||
        score.SelectRowPage(kEditRow, page) != store::kLevelPage)
        return false;
    if (system >= score.GetRowSystemCount(kEditRow)) {
        ++page;
        system = 0;
        if (page >= score.GetRowPageCount(kEditRow) || score.SelectRowPage(kEditRow, page) != store::kLevelPage)
            return false;
    }
    return score.SelectRowSystem(kEditRow, system) == store::kLevelSystem &&
           score.SelectRowStaff(kEditRow, t.staff) == store::kLevelStaff;
}
bool selectTieStaff(model::ScoreModel& score, const NiffPendingTie& t) {
    return score.SelectRowPart(kEditRow, 0) == store::kLevelScorePart &&
           score.SelectRowPage(kEditRow, t.page) == store::kLevelPage &&
           score.SelectRowSystem(kEditRow, t.system) == store::kLevelSystem &&
           score.SelectRowStaff(kEditRow, t.staff) == store::kLevelStaff;
}

// A tie from the note at `startNote` of the tie's staff (row 0 stands on it) to the next note of
// its pitch: in the same staff, else in the opening measure of the same staff of the next
// system. direction 1 below, -1 above, 0 by the note's step. The begin record's offset, or -1
// with nothing left behind.
int placeTie(model::ScoreModel& score, int startNote, const NiffPendingTie& t) {
    store::ScoreContext* ctx = score.GetContext();
    store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
    if (!ctx || !b || !isTag(b, startNote, "not~")) return -1;
    if (store::NoteRec(b.record(startNote)).tieBits() & 0xF0) return -1;  // tied already
    const int step = store::NoteRec(b.record(startNote)).step();
    const int pitch = store::NoteRec(b.record(startNote)).effectiveStep();
    const bool below = t.direction != 0 ? t.direction > 0 : step < kMiddleLineStep;
    const int startStem = stemBefore(b, startNote);
    if (startStem < 0) return -1;
    const int voice = store::StemRec(b.record(startStem)).voice();
    const std::uint16_t link = store::NextLinkId();
    int endNote = nextSamePitchNote(b, startNote);
    if (endNote >= 0) {
        // The end first: the start's offset stays valid.
        int endRecord = model::InsertTieRecordAt(ctx, endNote, 0);
        if (endRecord < 0) return -1;
        const int startRecord = model::InsertTieRecordAt(ctx, startNote, 0x10);
        b = score.GetRowStaffBlock(kEditRow);
        if (startRecord < 0) {
            store::RemoveRecordAt(b, endRecord);
            return -1;
        }
        endRecord += kTieRecordLength;
        endNote += kTieRecordLength;
        store::NoteRec start(b.record(startNote)), end(b.record(endNote));
        start.setTieBits(std::uint8_t(start.tieBits() | (below ? kTieBelowStart : kTieAboveStart)));
        end.setTieBits(std::uint8_t(end.tieBits() | (below ? kTieBelowEnd : kTieAboveEnd)));
        // From the right of the start's stem to the left of the end's.
        const int x0 = store::RecordView(b.record(stemBefore(b, startNote))).box().right;
        const int x3 = store::RecordView(b.record(stemBefore(b, endNote))).box().left;
        for (int off : {startRecord, endRecord}) fillTie(score, b.record(off), link, voice, x0, x3, step, below, false);
        return startRecord;
    }
    // Into the next system: the begin runs to the staff's right end, the end from after the
    // opening signs to its note.
    if (!selectNextSystemStaff(score, t)) return -1;
    store::StaffBlockRef next = score.GetRowStaffBlock(kEditRow);
    endNote = next ? openingNoteOfStep(next, pitch) : -1;
    if (endNote < 0 || stemBefore(next, endNote) < 0) return -1;
    const int endRecord = model::InsertTieRecordAt(ctx, endNote, 0);
    if (endRecord < 0) return -1;
    next = score.GetRowStaffBlock(kEditRow);
    {
        store::NoteRec end(next.record(endNote));
        end.setTieBits(std::uint8_t(end.tieBits() | (below ? kTieOnBelowEnd : kTieOnAboveEnd)));
        const int x3 = store::RecordView(next.record(stemBefore(next, endNote))).box().left;
        fillTie(score, next.record(endRecord), link, voice, openingSignsEnd(next), x3, end.step(), below, true);
    }
    const auto dropEnd = [&] {
        if (selectNextSystemStaff(score, t)) store::RemoveRecordAt(score.GetRowStaffBlock(kEditRow), endRecord);
        selectTieStaff(score, t);
    };
    if (!selectTieStaff(score, t)) return dropEnd(), -1;
    const int startRecord = model::InsertTieRecordAt(ctx, startNote, 0x10);
    if (startRecord < 0) return dropEnd(), -1;
    b = score.GetRowStaffBlock(kEditRow);
    store::NoteRec start(b.record(startNote));
    start.setTieBits(std::uint8_t(start.tieBits() | (below ? kTieOnBelowStart : kTieOnAboveStart)));
    const int x0 = store::RecordView(b.record(startStem)).box().right;
    fillTie(score, b.record(startRecord), link, voice, x0, b.rect().get().right - b.rect().get().left, step, below, true);
    return startRecord;
}

}  // namespace

void BuildNiffTies(model::ScoreModel& score, const std::vector<NiffPendingTie>& ties) {
    for (const NiffPendingTie& t : ties) {
        if (!selectTieStaff(score, t)) continue;
        model::NotePositionIterator first, second;
        if (!first.InitAtPoint(&score, kEditRow, t.x, t.y) || first.note < 0) continue;
        second.Clear();
        int result = 0;
        int tie = model::layoutServices().InsertTie(score, first, second, t.direction, &result);
        // Without the view's tie placement installed, the import places the tie itself.
        if (tie < 0) tie = placeTie(score, first.note, t);
        if (tie >= 0 && t.invisible) import_walk::hide(import_walk::recordAt(score, tie), true);
    }
}

}  // namespace niff
