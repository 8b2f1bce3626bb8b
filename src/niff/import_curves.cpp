// Slurs and ties of the NIFF import. A slur's chunks hang on its first and last stems under one
// id and are built once the staff's columns are laid out; a slur whose ends lie in different
// staves is not built. Ties are built once the whole score is in, from their first note to the
// next note of its pitch.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "model/column_cursor.h"
#include "model/layout/layout_hooks.h"
#include "model/score_scanner.h"
#include "model/staff_metrics.h"
#include "model/tie_insertion.h"
#include "niff/import_chunks.h"
#include "niff/time_counter.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/spanners.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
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
        const store::RecordView r(b.record(off));
        const store::TagWord t = r.tag();
        if (t != store::tagWord("vrte") && t != store::tagWord("grcn")) continue;
        const store::ShortRect c = r.box();
        for (const platform::Point& p : points) {
            const int x = p.x - w.scale.left, y = p.y - w.scale.top;
            if (x >= c.left && x <= c.right && y >= c.top && y <= c.bottom && !r.isSelected()) {
                r.setSelected(true);
                marked.push_back(off);
            }
        }
    }
    return marked;
}

void clearSelection(StaffWalk& w) {
    store::StaffBlockRef b = w.score.GetRowStaffBlock(kEditRow);
    for (int off = 0; b && off >= 0; off = store::streams::nextTopLevel(b, off)) store::RecordView(b.record(off)).setSelected(false);
}

}  // namespace

void ApplyNiffSlurNode(StaffWalk& w, std::size_t slur, int stem, const platform::Point* stemPoint) {
    const CNiffParser& p = w.p;
    std::int32_t id = 0;
    if (!tagShort(p, slur, kTagId, &id)) return;
    std::uint8_t* r = recordAt(w.score, stem);
    if (!r || store::loadTag(r) != store::tagWord("stem")) return;
    const store::ShortRect box = store::RecordView(r).box();
    const bool up = store::StemRec(r).stemFlags() & store::StemRec::kUp;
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
        store::SlurRec(b.record(first)).setAnchorDx(0);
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

bool selectTieStaff(model::ScoreModel& score, const NiffPendingTie& t) {
    return score.SelectRowPart(kEditRow, 0) == store::kLevelScorePart &&
           score.SelectRowPage(kEditRow, t.page) == store::kLevelPage &&
           score.SelectRowSystem(kEditRow, t.system) == store::kLevelSystem &&
           score.SelectRowStaff(kEditRow, t.staff) == store::kLevelStaff;
}

// The head a tie starts at: of the stems holding a head of its step, the one whose centre stands
// nearest its x. Columns of a dense staff overlap, so the stem nearest the point may be the next.
int tiedNote(model::ScoreModel& score, const NiffPendingTie& t) {
    const store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
    int best = -1, stemCentre = 0, offset = 0;
    long bestDistance = 0;
    while (b && store::StepRecordInBlock(b, offset)) {
        std::uint8_t* r = b.record(offset);
        const store::TagWord tag = store::loadTag(r);
        if (tag == store::tagWord("stem")) {
            const store::ShortRect box = store::StemRec(r).box();
            stemCentre = (box.left + box.right) / 2;
        } else if (tag == store::tagWord("not~") && store::NoteRec(r).step() == t.step) {
            const long d = std::labs(long(stemCentre) - t.x);
            if (best < 0 || d < bestDistance) {
                best = offset;
                bestDistance = d;
            }
        }
    }
    return best;
}

// Does the voice of the note's stem have a stem with notes in a later column of the staff?
bool voiceGoesOn(model::ScoreModel& score, int note) {
    const store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
    int offset = 0, voice = -1;
    bool later = false;
    while (b && store::StepRecordInBlock(b, offset)) {
        const store::StemRec r(b.record(offset));
        const store::TagWord tag = r.tag();
        if (offset < note) {
            if (tag == store::tagWord("stem")) voice = r.voice();
            continue;
        }
        if (tag == store::tagWord("vrte")) later = true;
        else if (later && tag == store::tagWord("stem") && r.voice() == voice && r.noteCount() > 0) return true;
    }
    return false;
}

// The head that keeps the tie's mark, its mark cleared; -1 when none does.
int markedNote(model::ScoreModel& score, const NiffPendingTie& t) {
    if (t.mark == 0) return -1;
    const store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
    int offset = 0;
    while (b && store::StepRecordInBlock(b, offset)) {
        const store::NoteRec r(b.record(offset));
        if (r.tag() == store::tagWord("not~") && r.spareWord() == t.mark) {
            r.setSpareWord(0);
            return r.step() == t.step ? offset : -1;
        }
    }
    return -1;
}

// The note a tie ends at by the times its voices give: the first later head of `endStep` (-1:
// the tied note's step) that starts where the tied note ends, in its own voice when one is there
// (a chord cut where its notes went to two voices ties across them); -1 when the staff has none.
// Each stem starts where the stems of its voice before it in the measure end; a measure lasts as
// long as its longest voice.
int timedTieEnd(model::ScoreModel& score, int note, int endStep) {
    const store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
    if (!b) return -1;
    constexpr int kVoices = 4;
    std::array<Fraction, kVoices> lane{};
    Fraction measureStart{0, 1}, longest{0, 1};
    Fraction stemStart{0, 1};
    int column = -1, stemVoice = -1, offset = 0;
    std::array<int, kVoices> laneColumn{-1, -1, -1, -1};
    bool grace = false;
    const std::uint8_t* stem = nullptr;
    int voice = -1, step = -1, other = -1;
    Fraction end{0, 1};
    auto same = [](const Fraction& a, const Fraction& b) { return !fractionLess(a, b) && !fractionLess(b, a); };
    while (store::StepRecordInBlock(b, offset)) {
        const std::uint8_t* r = b.record(offset);
        const store::TagWord tag = store::loadTag(r);
        if (tag == store::tagWord("barl")) {
            measureStart = fractionSum(measureStart, longest);
            longest = {0, 1};
            lane.fill({0, 1});
            laneColumn.fill(-1);
        } else if (store::streams::isColumnTag(tag)) {
            column = offset;
            grace = tag == store::tagWord("grcn");
        } else if (tag == store::tagWord("stem") && !grace) {
            const store::StemRec st(b.record(offset));
            stem = r;
            stemVoice = std::clamp(st.voice(), 0, kVoices - 1);
            Fraction& t = lane[std::size_t(stemVoice)];
            // A voice's second stem in one column (a chord parted on one step) starts with its first.
            if (laneColumn[std::size_t(stemVoice)] == column) continue;
            laneColumn[std::size_t(stemVoice)] = column;
            stemStart = fractionSum(measureStart, t);
            t = fractionSum(t, NoteDurationFraction(r, {1, 1}));
            if (fractionLess(longest, t)) longest = t;
        } else if (tag == store::tagWord("not~") && stem && !grace) {
            const int noteStep = store::NoteRec(b.record(offset)).step();
            if (offset == note) {
                end = fractionSum(stemStart, NoteDurationFraction(stem, {1, 1}));
                voice = stemVoice;
                step = endStep >= 0 ? endStep : noteStep;
            } else if (step >= 0 && offset > note && noteStep == step && same(stemStart, end)) {
                if (stemVoice == voice) return offset;
                if (other < 0) other = offset;
            }
        }
    }
    return other;
}

// Marks left by ties that could not be built.
void clearTieMarks(model::ScoreModel& score, const std::vector<NiffPendingTie>& ties) {
    const NiffPendingTie* cleared = nullptr;
    for (const NiffPendingTie& t : ties) {
        // A staff's ties stand together in the list: each staff is walked once.
        if (cleared && cleared->page == t.page && cleared->system == t.system && cleared->staff == t.staff) continue;
        if (t.mark == 0 || !selectTieStaff(score, t)) continue;
        cleared = &t;
        const store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
        int offset = 0;
        while (b && store::StepRecordInBlock(b, offset)) {
            const store::NoteRec r(b.record(offset));
            if (r.tag() == store::tagWord("not~")) r.setSpareWord(0);
        }
    }
}

}  // namespace

void BuildNiffTies(model::ScoreModel& score, const std::vector<NiffPendingTie>& ties) {
    for (const NiffPendingTie& t : ties) {
        if (!selectTieStaff(score, t)) continue;
        model::NotePositionIterator first, second;
        int note = markedNote(score, t);
        if (note < 0) note = tiedNote(score, t);
        if (note < 0 || !first.InitAt(&score, kEditRow, note) || first.note != note) continue;
        // A tie runs within its voice: where another voice holds the same pitch first, the plain
        // search would join the tie to that voice's note and leave its own note struck anew.
        second.Clear();
        std::array<int, 4> counters{};
        int end = timedTieEnd(score, note, t.endStep);
        if (end > note) {
            if (!(second.InitAt(&score, kEditRow, end) && second.note == end)) second.Clear();
        } else if (model::FindNextSamePitchNote(score, note, end, counters, true) && end > note &&
                   !(second.InitAt(&score, kEditRow, end) && second.note == end)) {
            second.Clear();
        }
        // A voice that ends in this system carries its tie over the break, not into another voice.
        if (second.note < 0 && !voiceGoesOn(score, note)) second.note = model::kTieIntoNextSystem;
        int result = 0;
        const int tie = model::layoutServices().InsertTie(score, first, second, t.direction, &result);
        if (tie >= 0 && t.invisible) import_walk::hide(import_walk::recordAt(score, tie), true);
    }
    clearTieMarks(score, ties);
}

}  // namespace niff
