/*
 * Keeps a stem's head table in step with what is derived from it: the order index, the left and
 * right counts and the nested boxes. Heads enter through addHead and leave through removeHead or
 * the two bulk drops, which rebuild order and boxes themselves. The boxes build up from the single
 * heads to headsBox, headsAndRefinedBox and chordBox. setDirection reads the side counts and
 * headsBox, so it belongs after those updates. dump renders the result as text.
 */
#include "recognition/notes/stem_record.h"

#include <algorithm>
#include <cstdio>

#include "recognition/common/loc_exc.h"
#include "recognition/notes/head_refinement.h"
#include "recognition/notes/mark_probes.h"

namespace recognition::notes {

using common::CLocExc;
using common::LocExcKind;

void StemRecord::clear() {
    valid = shared = down = wholeNote = written = small = false;
    stemBox = chordBox = headsBox = headsAndRefinedBox = linesBox = flagBox = Rect{};
    ends = {};
    for (BeamLine& b : beamLines) b.clear();
    for (HeadTry& t : headTries) t = HeadTry{};
    headTryCount = 0;
    for (NoteHeadRecord& h : heads) h.clear();
    headOrder.fill(-1);
    headCount = leftHeadCount = rightHeadCount = lineCount = dotCount = dotsRight = flagCount = columnX = 0;
    for (NoteHeadRecord& h : ledgerlessHeads) h.clear();
    ledgerlessCount = 0;
    ledgerlessKept = 0;
    markRects = {};
    markFlags = 0;
    // These two rest at true, as in the member initialisers, so that a cleared record equals a new
    // one.
    filled = true;
    flagMark = true;
}

// The bound is the table size, not headCount: a cleared slot behind the last head can be fetched
// too.
NoteHeadRecord& StemRecord::getHead(int n) {
    if (n < 0 || n >= kMaxHeads) throw CLocExc(LocExcKind::BadNumNote, n);
    return heads[std::size_t(n)];
}

void StemRecord::addHead(int step, const Rect& box) {
    // A seventeenth head is refused rather than written past the table.
    if (headCount >= kMaxHeads) throw CLocExc(LocExcKind::NoEmptyNote);
    heads[std::size_t(headCount)].start(step, box);
    chordBox = headCount == 0 ? box : chordBox.united(box);
    headOrder[std::size_t(headCount)] = headCount;
    ++headCount;
    // wholeNote makes chordDurationCode answer 2 whatever the fill, and with no stem measured here
    // stemBox takes the union of the heads.
    wholeNote = true;
    headsBox = stemBox = chordBox;
    valid = true;
}

void StemRecord::removeHead(int n) {
    if (n < 0 || n >= headCount) throw CLocExc(LocExcKind::BadNumNote, n);
    auto at = std::find(headOrder.begin(), headOrder.begin() + headCount, n);
    if (at != headOrder.begin() + headCount) {
        // Shifting up to the end of the table pulls the -1 entries along. With order 2,0,1 and n =
        // 0 this leaves 2,1.
        std::move(at + 1, headOrder.end(), at);
        headOrder.back() = -1;
    }
    // The side has to be read before the shift below overwrites slot n.
    if (heads[std::size_t(n)].leftOfStem) --leftHeadCount;
    else --rightHeadCount;
    std::move(heads.begin() + n + 1, heads.begin() + headCount, heads.begin() + n);
    heads[std::size_t(headCount - 1)].clear();
    --headCount;
    // Entries behind n now point one too far; callers rebuild the order before use.
}

// Merges two runs into one order by falling step. It needs the left heads stored first, the right
// heads behind them, and each run already sorted from high step to low.
void StemRecord::sortHeadsBySide() {
    leftHeadCount = rightHeadCount = 0;
    for (int i = 0; i < headCount; ++i) (heads[std::size_t(i)].leftOfStem ? leftHeadCount : rightHeadCount) += 1;
    int l = 0, r = leftHeadCount, k = 0;
    while (k < headCount) {
        const bool leftLeft = l < leftHeadCount;
        const bool rightLeft = r < headCount;
        // Left steps 136 and 132 with right step 134 give the order 0, 2, 1. At equal steps the
        // right head comes first.
        if (leftLeft && (!rightLeft || heads[std::size_t(r)].step < heads[std::size_t(l)].step))
            headOrder[std::size_t(k++)] = l++;
        else
            headOrder[std::size_t(k++)] = r++;
    }
    for (int i = headCount; i < kMaxHeads; ++i) headOrder[std::size_t(i)] = -1;
}

// 0 drops the filled heads, any other value the hollow ones.
void StemRecord::dropHeadsByFill(int which) {
    bool removed = false;
    // Runs backwards because removeHead closes the gap: only heads already tested change their
    // index.
    for (int i = headCount - 1; i >= 0; --i)
        if (heads[std::size_t(i)].filled == (which == 0)) {
            removeHead(i);
            removed = true;
        }
    if (removed) {
        sortHeadsBySide();
        updateChordBox(true);
    }
}

void StemRecord::dropHeadsOfSide(int side) {
    const int count = side == 0 ? leftHeadCount : rightHeadCount;
    if (count == 0) return;
    std::array<NoteHeadRecord, kMaxHeads> kept{};
    int k = 0;
    for (int i = 0; i < headCount; ++i)
        if (heads[std::size_t(i)].leftOfStem != (side == 0)) kept[std::size_t(k++)] = heads[std::size_t(i)];
    // Copying the whole table also resets the slots behind the kept heads.
    heads = kept;
    headCount = k;
    (side == 0 ? leftHeadCount : rightHeadCount) = 0;
    headOrder.fill(-1);
    // Only one side is left, so the stored order already serves as the order index.
    for (int i = 0; i < headCount; ++i) headOrder[std::size_t(i)] = i;
    if (headCount > 0) updateHeadUnions();
    updateChordBox(false);
}

void StemRecord::updateHeadUnions() {
    Rect heads0, refined;
    for (int i = 0; i < headCount; ++i) {
        const NoteHeadRecord& h = heads[std::size_t(i)];
        heads0 = heads0.united(h.box);
        // refinedKind -1 means refinedBox holds no result and must stay out of the union.
        if (h.refinedKind != -1) refined = refined.united(h.refinedBox);
    }
    headsBox = heads0;
    headsAndRefinedBox = heads0.united(refined);
    chordBox = chordBox.united(headsAndRefinedBox);
}

void StemRecord::updateChordBox(bool recompute) {
    if (recompute && headCount > 0) updateHeadUnions();
    if (headCount == 0) headsBox = headsAndRefinedBox = Rect{};
    // Starts afresh from the stem, so chordBox can shrink after heads were dropped;
    // updateHeadUnions alone only widens it.
    chordBox = stemBox.united(headsAndRefinedBox);
    if (dotCount > 0) chordBox.right = std::max(chordBox.right, dotsRight);
    chordBox = chordBox.united(markRects[0]);
    if (flagCount > 0) chordBox = chordBox.united(flagBox);
}

void StemRecord::setDirection() {
    const StemEnd& top = ends[0];
    const StemEnd& bottom = ends[1];
    bool d = false;
    // Strokes at the top end settle it as up, even if the bottom end has some too.
    if (!top.hasStrokes()) {
        // With heads on both sides the nearer stem end decides: a stem from 100 to 170 with heads
        // from 105 to 125 compares 5 with 45 and points down.
        if (bottom.hasStrokes() || leftHeadCount == 0) d = true;
        else if (leftHeadCount > 0 && rightHeadCount > 0 &&
                 headsBox.top - stemBox.top <= stemBox.bottom - headsBox.bottom)
            d = true;
    }
    down = d;
}

std::string dump(const StemRecord& s) {
    char line[200];
    std::snprintf(line, sizeof line, "stem %d,%d,%d,%d %s valid %d heads %d filled %d dots %d flags %d ends %d/%d %d/%d\n",
                  s.stemBox.left, s.stemBox.top, s.stemBox.right, s.stemBox.bottom, s.down ? "down" : "up", int(s.valid),
                  s.headCount, int(s.filled), s.dotCount, s.flagCount, s.ends[0].leftCount, s.ends[0].rightCount,
                  s.ends[1].leftCount, s.ends[1].rightCount);
    std::string out = line;
    for (int k = 0; k < s.headCount; ++k) {
        // An entry of -1 falls back to the storage index, so a record whose order was not rebuilt
        // can still be printed.
        const int i = s.headOrder[std::size_t(k)] >= 0 ? s.headOrder[std::size_t(k)] : k;
        const NoteHeadRecord& h = s.heads[std::size_t(i)];
        std::snprintf(line, sizeof line, "  head %d,%d,%d,%d step %d %s %s score %.3f dots %d\n", h.box.left, h.box.top,
                      h.box.right, h.box.bottom, h.step, h.filled ? "filled" : "hollow", h.leftOfStem ? "left" : "right",
                      h.score, h.dotCount);
        out += line;
        if (h.refinedKind != -1) {
            std::snprintf(line, sizeof line, "    accidental %s %d,%d,%d,%d\n", accidentalName(h.refinedKind),
                          h.refinedBox.left, h.refinedBox.top, h.refinedBox.right, h.refinedBox.bottom);
            out += line;
        }
    }
    for (int k = 0; k < kMaxMarks; ++k) {
        // Bit k of markFlags belongs to markRects[k].
        const unsigned bit = 1u << k;
        if (!(s.markFlags & bit)) continue;
        const Rect& r = s.markRects[std::size_t(k)];
        std::snprintf(line, sizeof line, "  mark %s %d,%d,%d,%d\n", markName(bit), r.left, r.top, r.right, r.bottom);
        out += line;
    }
    return out;
}

}  // namespace recognition::notes
