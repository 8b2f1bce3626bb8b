// Cleaning chords up after analysis: resolving two chords whose heads overlap, dropping heads on
// the wrong side of a stem, trimming stems and dots, splitting two voices on one stem, and the
// final check that removes stems too short for their heads.
#include <algorithm>
#include <cstdlib>

#include "recognition/common/loc_exc.h"
#include "recognition/common/skipped_items.h"
#include "recognition/notes/head_refinement.h"
#include "recognition/notes/stem_record.h"

namespace recognition::notes {

using common::CLocExc;
using common::LocExcKind;

namespace {

bool meets(const Rect& a, const Rect& b) { return !a.intersected(b).isEmpty(); }

int centreY(const NoteHeadRecord& h) { return (h.box.top + h.box.bottom) / 2; }

}  // namespace

// Heads are handed over in headOrder order as copies, so nothing in the record changes unless
// refineChordHeads succeeds. A negative headOrder entry falls back to the plain index. The
// caller's scores win over those in m, and the null scores serve when neither is given. Returns
// the number of heads refined, 0 without heads or geometry.
int StemRecord::refineHeadBoxes(const StaveMetrics& m, int pass, HeadShapeScores* scores) {
    if (headCount == 0 || !m.geometry) return 0;
    NullHeadShapeScores none;
    std::array<Rect, kMaxHeads> boxes{};
    std::array<int, kMaxHeads> steps{};
    const int n = std::min(headCount, kMaxHeads - 1);
    for (int k = 0; k < n; ++k) {
        const NoteHeadRecord& h = heads[std::size_t(headOrder[std::size_t(k)] >= 0 ? headOrder[std::size_t(k)] : k)];
        boxes[std::size_t(k)] = h.box;
        // A head that is not left of the stem is widened to begin at the stem's left edge, so its
        // search box takes in the stem.
        if (!h.leftOfStem) boxes[std::size_t(k)].left = stemBox.left;
        steps[std::size_t(k)] = h.step;
    }
    if (!refineChordHeads(std::span(boxes).first(std::size_t(n)), std::span(steps).first(std::size_t(n)), m.getTrBuf(5),
                          *m.geometry, m.runs(), scores ? *scores : m.headShapes ? *m.headShapes : none, nullptr,
                          m.accidentalsFromX, m.columnPeak / page::kStaveLines))
        return 0;
    int refined = 0;
    for (int k = 0; k < n; ++k) {
        // After the call steps holds results instead of input: zero leaves the head untouched, and
        // any other value becomes its refinedKind. The index mapping must be the same as in the
        // loop that filled the arrays.
        if (steps[std::size_t(k)] == 0) continue;
        NoteHeadRecord& h = heads[std::size_t(headOrder[std::size_t(k)] >= 0 ? headOrder[std::size_t(k)] : k)];
        h.refinedKind = steps[std::size_t(k)];
        h.refinedBox = boxes[std::size_t(k)];
        h.refinePass = pass;
        chordBox.left = std::min(chordBox.left, h.refinedBox.left);
        chordBox.top = std::min(chordBox.top, h.refinedBox.top);
        chordBox.bottom = std::max(chordBox.bottom, h.refinedBox.bottom);
        ++refined;
    }
    return refined;
}

// Strokes at both stem ends settle it at once. Otherwise heads must sit on both sides and the stem
// must run past them at both ends by three eighths of the stave height, which is 15 for a stave of
// 40.
bool StemRecord::hasTwoVoices(const StaveMetrics& m) const {
    if (headCount < 2) return false;
    if (ends[0].hasStrokes() && ends[1].hasStrokes()) return true;
    const int reach = 3 * m.staveHeight / 8;
    return leftHeadCount > 0 && rightHeadCount > 0 && headsBox.top - stemBox.top >= reach &&
           stemBox.bottom - headsBox.bottom >= reach;
}

// Scores how much this looks like a real chord, from 0 to 2, so that mergeChords can compare two
// of them. One point is for a long stem, above 23 for a stave height of 40. One more is for a stem
// that projects at just one end with the heads on the matching side, or for an up stem that runs
// below its heads through the flag of a down chord.
int StemRecord::chordEvidence(const StaveMetrics& m, const StemRecord& other) const {
    const int staveHeight = m.staveHeight;
    const int base = stemLength() > (4 * staveHeight + 6) / 7 ? 1 : 0;
    const int q = (staveHeight + 2) / 4;
    const int a = headsBox.top - stemBox.top, b = stemBox.bottom - headsBox.bottom;
    if (a > q && b < q && leftHeadCount >= rightHeadCount) return base + 1;
    if (a < q && b > q && rightHeadCount >= leftHeadCount) return base + 1;
    if (!down && other.down && other.flagCount > 0 && meets(stemBox, other.flagBox) && b > q) return base + 1;
    return base;
}

// The limits can only shorten the stem. The result tells whether heads were lost, not whether the
// stem moved, and chordBox is refreshed only when heads went. All heads may go, so callers must
// look at headCount afterwards.
bool StemRecord::trimStem(int topLimit, int bottomLimit) {
    bool moved = false;
    if (topLimit > stemBox.top) stemBox.top = topLimit, moved = true;
    if (bottomLimit < stemBox.bottom) stemBox.bottom = bottomLimit, moved = true;
    if (!moved) return false;
    bool removed = false;
    for (int i = headCount - 1; i >= 0; --i) {
        const NoteHeadRecord& h = heads[std::size_t(i)];
        // A head stays only if the stem reaches into it by more than about a sixth of its height.
        // For a head 12 high d is 2, so with its top at 50 the stem must end below row 52.
        const int d = (h.box.height() + 3) / 6;
        if (stemBox.bottom <= h.box.top + d || h.box.bottom - d <= stemBox.top) {
            removeHead(i);
            removed = true;
        }
    }
    if (removed) {
        sortHeadsBySide();
        updateChordBox(true);
    }
    return removed;
}

// Flags are 0 for a head that is clear of the other chord, 1 for one shared at the same step and 2
// for an overlap at a different step. They are indexed by position in heads, so they go stale as
// soon as a head is removed. Without a shared head lowShared stays 255 and highShared 0.
bool StemRecord::matchHeads(StemRecord& Q, const Rect& overlap, std::array<int, kMaxHeads>& fp,
                            std::array<int, kMaxHeads>& fq, int& sharedCount, int& conflictCount, int& lowShared,
                            int& highShared) {
    fp.fill(0);
    fq.fill(0);
    sharedCount = conflictCount = 0;
    lowShared = 255;
    highShared = 0;
    bool changedP = false, changedQ = false;
    for (int i = 0; i < headCount; ++i) {
        NoteHeadRecord& p = heads[std::size_t(i)];
        if (!meets(p.box, overlap)) continue;
        for (int j = 0; j < Q.headCount; ++j) {
            NoteHeadRecord& q = Q.heads[std::size_t(j)];
            const Rect o = p.box.intersected(q.box);
            // Slight contact does not count. For a head 20 wide and 12 high, an overlap under 4
            // wide or under 2 high is ignored.
            if (o.isEmpty() || o.width() < p.box.width() / 5 || o.height() < p.box.height() / 6) continue;
            if (p.step == q.step) {
                // A shared mark replaces an earlier conflict mark, while the conflict branch below
                // writes only over 0, so it cannot undo a shared one.
                fp[std::size_t(i)] = fq[std::size_t(j)] = 1;
                ++sharedCount;
                lowShared = std::min(lowShared, p.step);
                highShared = std::max(highShared, p.step);
                // Both records describe the same head here, so a refinement found for just one of
                // them is copied to the other, and the chord box that gains it is rebuilt after
                // the loops.
                if ((p.refinedKind == -1) != (q.refinedKind == -1)) {
                    if (p.refinedKind == -1) p.refinedKind = q.refinedKind, p.refinedBox = q.refinedBox, changedP = true;
                    else q.refinedKind = p.refinedKind, q.refinedBox = p.refinedBox, changedQ = true;
                }
                break;
            }
            if (fp[std::size_t(i)] == 0) fp[std::size_t(i)] = 2, ++conflictCount;
            if (fq[std::size_t(j)] == 0) fq[std::size_t(j)] = 2;
        }
    }
    if (changedP) updateChordBox(true);
    if (changedQ) Q.updateChordBox(true);
    return sharedCount > 0 || conflictCount > 0;
}

// Heads belong left of an up stem and right of a down stem. With flags given, only heads with a
// nonzero flag may be removed. The chord can end up empty, and the caller has to check for that.
bool StemRecord::dropMisplacedHeads(const std::array<int, kMaxHeads>* flags) {
    if (headCount == 0) return false;
    auto fits = [&](const NoteHeadRecord& h) { return down ? !h.leftOfStem : h.leftOfStem; };
    if (headCount == 1) {
        if (fits(heads[0])) return false;
        if (flags && (*flags)[0] == 0) return false;
        removeHead(0);
        updateChordBox(true);
        return true;
    }
    sortHeadsBySide();
    std::array<bool, kMaxHeads> marked{};
    bool any = false;
    int lastKept = -1;
    bool seenFitting = false;
    for (int k = 0; k < headCount; ++k) {
        // The walk begins at the head farthest from the stem's free end: the top one for a down
        // stem, the bottom one for an up stem. Heads are marked until one fits, and that one
        // anchors the rest.
        const int idx = headOrder[std::size_t(down ? k : headCount - 1 - k)];
        const NoteHeadRecord& h = heads[std::size_t(idx)];
        bool mark = false;
        if (!seenFitting) {
            if (fits(h)) seenFitting = true;
            else mark = true;
        } else {
            // lastKept is valid here because the head that set seenFitting was also kept. A
            // repeated step is a duplicate, a neighbouring step has to sit on the other side of
            // the stem, and anything farther must be on the proper side. On an up stem with step 4
            // kept at the left, step 5 at the right stays, but step 7 at the right is then marked.
            const NoteHeadRecord& l = heads[std::size_t(lastKept)];
            const int d = std::abs(h.step - l.step);
            if (d == 0) mark = true;
            else if (d == 1) mark = h.leftOfStem == l.leftOfStem;
            else mark = !fits(h);
        }
        if (mark) marked[std::size_t(idx)] = any = true;
        else lastKept = idx;
    }
    if (!any) return false;
    // Flags are applied only after the walk, so unflagged heads still influence which neighbours
    // get marked.
    if (flags)
        for (int i = 0; i < headCount; ++i)
            if ((*flags)[std::size_t(i)] == 0) marked[std::size_t(i)] = false;
    bool removed = false;
    for (int i = headCount - 1; i >= 0; --i)
        if (marked[std::size_t(i)]) removeHead(i), removed = true;
    if (!removed) return false;
    sortHeadsBySide();
    updateChordBox(true);
    setDirection();
    return true;
}

// True means one chord should go, and out names it: 1 for this one, 0 for Q. On false both stay,
// though either may have lost heads, and out may have been written without meaning anything. An
// exception is counted and also ends in false, with the changes made so far kept.
bool StemRecord::mergeChords(StemRecord& Q, int& out, const StaveMetrics& m) {
    try {
        if (!meets(headsBox, Q.headsBox)) return false;
        // These counts are from before any head is dropped, and the later choices that use nP and
        // nQ refer to them rather than to the current headCount.
        const int nP = headCount, nQ = Q.headCount;
        std::array<int, kMaxHeads> fp{}, fq{};
        int shared = 0, conflicts = 0, low = 0, high = 0;
        // Misplaced heads on either side may leave the two with fewer heads; the pass repeats until
        // neither loses one (each round removes at least one head, so it ends).
        for (int round = 0; round < 2 * kMaxHeads; ++round) {
            if (!matchHeads(Q, headsBox.intersected(Q.headsBox), fp, fq, shared, conflicts, low, high)) return false;
            const int hp = headCount, hq = Q.headCount;
            dropMisplacedHeads(&fp);
            if (headCount == 0) return out = 1, true;
            Q.dropMisplacedHeads(&fq);
            if (Q.headCount == 0) return out = 0, true;
            // Leaving only after a round without removals means fp and fq still match the head
            // positions when they are used below.
            if (hp == headCount && hq == Q.headCount) break;
            if (!meets(headsBox, Q.headsBox)) return false;
        }
        const int dP = chordEvidence(m, Q), dQ = Q.chordEvidence(m, *this);
        // With equal directions the weaker evidence loses. On a tie the left one of two up stems
        // goes, or the right one of two down stems: up stems at 100 and 110 lose the one at 100.
        // With equal left edges it is this chord.
        if (down == Q.down) {
            bool pWeaker;
            if (dP != dQ) pWeaker = dP < dQ;
            else if (!down) pWeaker = !(Q.stemBox.left < stemBox.left);
            else pWeaker = !(stemBox.left < Q.stemBox.left);
            out = pWeaker ? 1 : 0;
            StemRecord& w = pWeaker ? *this : Q;
            const int wrongSide = w.down ? 0 : 1;  // left of down stems, right of up stems
            const int wrong = wrongSide == 0 ? w.leftHeadCount : w.rightHeadCount;
            // A weaker chord with heads on both sides is not given up whole: it loses those on the
            // wrong side and both chords stay. If none or all are on the wrong side, the chord
            // goes.
            if (wrong == 0 || wrong == w.headCount) return true;
            w.dropHeadsOfSide(wrongSide);
            return false;
        }
        // With opposite directions the weaker chord loses every head that touched the other,
        // shared or conflicting, and lives on with the rest if there are any.
        if (dP != dQ) {
            out = dP < dQ ? 1 : 0;
            StemRecord& w = dP < dQ ? *this : Q;
            const std::array<int, kMaxHeads>& f = dP < dQ ? fp : fq;
            for (int i = w.headCount - 1; i >= 0; --i)
                if (f[std::size_t(i)] != 0) w.removeHead(i);
            if (w.headCount == 0) return true;
            w.sortHeadsBySide();
            w.updateChordBox(true);
            return false;
        }
        // One shared head under an up and a down stem is two voices in unison, so both stay. Two
        // single heads at different steps cannot both be right, and this chord goes only if its
        // stem is the shorter.
        if (nP == 1 && nQ == 1) {
            if (shared > 0) return false;
            out = 1;
            return stemLength() < Q.stemLength();
        }
        if (shared == 0) return false;
        // An up and a down stem read into each other over one column of heads: a white break in a
        // stem's column ends its own stroke there (what lies beyond is the other voice's stem, a
        // flag's curl, another head), and the heads it no longer reaches leave it.
        if (m.page) {
            StemRecord& U = down ? Q : *this;
            StemRecord& D = down ? *this : Q;
            const int q = (m.staveHeight + 2) / 4;
            // Every round shortens a stem; the bound only guards against a page of many breaks.
            for (int round = 0; round < 2 * kMaxHeads && D.stemBox.top < U.stemBox.bottom; ++round) {
                // U is searched from its bottom end upward and D from its top end downward, each
                // to a quarter of the stave height beyond the other stem's end, kept inside the
                // page. The gap's far end, ue or de, becomes the new stem end.
                int us = -1, ue = -1, ds = -1, de = -1;
                const bool gapU = U.findStemGap(0, U.stemBox.bottom, std::max(0, D.stemBox.top - q), us, ue, m);
                const bool gapD =
                    D.findStemGap(0, D.stemBox.top, std::min(U.stemBox.bottom + q, m.runs().height - 1), ds, de, m);
                if (!gapU && !gapD) break;
                if (gapU) {
                    U.trimStem(U.stemBox.top, ue);
                    if (U.headCount == 0) return out = &U == this ? 1 : 0, true;
                }
                if (gapD) {
                    D.trimStem(de, D.stemBox.bottom);
                    if (D.headCount == 0) return out = &D == this ? 1 : 0, true;
                }
                // Trimming may have removed heads, so the flags, the counts and the low and high
                // shared steps are taken anew before the next decision.
                if (!matchHeads(Q, headsBox.intersected(Q.headsBox), fp, fq, shared, conflicts, low, high)) return false;
                dropMisplacedHeads(nullptr);
                if (headCount == 0) return out = 1, true;
                Q.dropMisplacedHeads(nullptr);
                if (Q.headCount == 0) return out = 0, true;
                if (headCount == 1 && Q.headCount == 1) {
                    if (shared > 0) return false;
                    out = 1;
                    return stemLength() < Q.stemLength();
                }
            }
        }
        // Divide the shared heads: the chord that gives way keeps only one shared step.
        StemRecord& give = (Q.down && nP > 1) || Q.headCount == 1 ? Q : *this;
        StemRecord& keep = &give == this ? Q : *this;
        const std::array<int, kMaxHeads>& fg = &give == this ? fp : fq;
        const std::array<int, kMaxHeads>& fk = &give == this ? fq : fp;
        // The step that give retains is the highest shared one for a down chord and the lowest for
        // an up chord. With shared steps 3, 5 and 7 and a down chord giving way, w is 7: keep
        // loses its head at 7, while give loses its flagged heads at 3 and 5.
        const int w = give.down ? high : low;
        for (int i = keep.headCount - 1; i >= 0; --i)
            if (fk[std::size_t(i)] != 0 && keep.heads[std::size_t(i)].step == w) {
                keep.removeHead(i);
                break;
            }
        for (int i = give.headCount - 1; i >= 0; --i)
            if (fg[std::size_t(i)] != 0 && give.heads[std::size_t(i)].step != w) give.removeHead(i);
        keep.sortHeadsBySide();
        give.sortHeadsBySide();
        keep.updateChordBox(true);
        give.updateChordBox(true);
        return false;
    } catch (const CLocExc& e) {
        common::countSkipped("chord_checks:mergeChords", e);
        return false;
    }
}

// Each chord takes a turn as the flagged one, F, with the other as O. On true it is O that should
// go, and out follows mergeChords: 0 for other, 1 for this.
bool StemRecord::testFlagOverlap(StemRecord& other, int& out, const StaveMetrics& m) {
    for (int pass = 0; pass < 2; ++pass) {
        StemRecord& F = pass == 0 ? *this : other;
        StemRecord& O = pass == 0 ? other : *this;
        out = pass;
        if (F.flagCount <= 0 || !meets(O.headsBox, F.stemBox)) continue;
        // A parallel stem just right of the flagged one, closer than a third of the stave height
        // and with no heads on its right, is rejected whole.
        if (F.down == O.down && O.stemBox.left > F.stemBox.right && O.stemBox.left - F.stemBox.right < m.staveHeight / 3 &&
            O.rightHeadCount == 0)
            return true;
        // Hollow heads of O inside the flag's box are taken as false readings and removed, while
        // filled ones stay. O goes when nothing is left.
        bool removed = false;
        for (int i = O.headCount - 1; i >= 0; --i)
            if (!O.heads[std::size_t(i)].filled && meets(O.heads[std::size_t(i)].box, F.flagBox)) O.removeHead(i), removed = true;
        if (removed) {
            if (O.headCount == 0) return true;
            O.sortHeadsBySide();
            O.updateChordBox(true);
        }
    }
    return false;
}

// Only this record gives up refinements, never other, so the result depends on which chord is
// asked. Two refined boxes must share at least an eighth of the stave height across and a quarter
// down, 5 by 10 for a stave of 40. A refinedKind of -1 means not refined.
bool StemRecord::clearRefinementsCoveredBy(const StemRecord& other, const StaveMetrics& m) {
    const int staveHeight = m.staveHeight;
    bool changed = false;
    for (int i = 0; i < headCount; ++i) {
        NoteHeadRecord& h = heads[std::size_t(i)];
        if (h.refinedKind == -1) continue;
        for (int j = 0; j < other.headCount; ++j) {
            const NoteHeadRecord& o = other.heads[std::size_t(j)];
            if (o.refinedKind == -1) continue;
            const Rect x = h.refinedBox.intersected(o.refinedBox);
            if (!x.isEmpty() && x.width() >= staveHeight / 8 && x.height() >= staveHeight / 4) {
                h.refinedBox = Rect{};
                h.refinedKind = -1;
                h.refinePass = 0;
                changed = true;
                break;
            }
        }
    }
    if (changed) updateChordBox(true);
    return changed;
}

// The heads vote on the chord's dot count. The strict comparison gives a tie to the smaller count:
// two heads without dots and two with one make 0. When dots win, dotsRight and chordBox reach out
// to cover those of the heads that agree.
void StemRecord::chooseDotCount() {
    int votes[4] = {};
    for (int i = 0; i < headCount; ++i) ++votes[std::clamp(heads[std::size_t(i)].dotCount, 0, 3)];
    int best = 0;
    for (int c = 1; c < 4; ++c)
        if (votes[c] > votes[best]) best = c;
    dotCount = best;
    if (best > 0) {
        dotsRight = headsBox.right;
        for (int i = 0; i < headCount; ++i)
            if (heads[std::size_t(i)].dotCount == best) dotsRight = std::max(dotsRight, heads[std::size_t(i)].dotsBox.right);
        chordBox.right = std::max(chordBox.right, dotsRight);
    }
}

// Takes the area r away from the dots. False means only that the chord had no dots; true does not
// promise a change.
bool StemRecord::trimDots(const Rect& r) {
    if (dotCount == 0) return false;
    bool changed = false;
    for (int i = 0; i < headCount; ++i) {
        NoteHeadRecord& h = heads[std::size_t(i)];
        if (h.dotCount == 0 || !meets(h.dotsBox, r)) continue;
        const Rect o = h.dotsBox.intersected(r);
        // A single dot that r touches is gone, and so is a group covered over about three quarters
        // of its width, more than 15 of 20.
        if (h.dotCount == 1 || o.width() > (3 * h.dotsBox.width() + 2) / 4) {
            h.dotCount = 0;
            h.dotsBox = Rect{};
            changed = true;
            continue;
        }
        Rect rest = h.dotsBox;
        if (o.left <= rest.left) rest.left = o.right;
        else rest.right = o.left;
        const int w = rest.width(), hh = rest.height();
        // Estimates how many dots fit the remaining box from its width against its height. At
        // height 6, a width of 8 gives 1, 14 gives 2 and 20 gives 3. The count can only go down.
        const int c = ((hh / 4 + w) / std::max(1, (hh + 1) / 2) + 2) / 3;
        if (c < h.dotCount) {
            h.dotCount = c;
            h.dotsBox = rest;
            changed = true;
        }
    }
    if (changed) chooseDotCount();
    return true;
}

// True means the stem should be removed. It is more than a test: along the way it sets the
// direction, drops heads, votes on dots, clips the stem and looks for marks, so a chord that
// passes comes out changed.
bool StemRecord::failsStemCheck(const StaveMetrics& m, bool bowingMarks) {
    const int staveHeight = m.staveHeight;
    setDirection();
    dropMisplacedHeads(nullptr);
    if (headCount == 0) return true;
    bool hasFilled = false, hasHollow = false;
    for (int i = 0; i < headCount; ++i) (heads[std::size_t(i)].filled ? hasFilled : hasHollow) = true;
    // A mix of fills is resolved before sorting, since that may remove heads and T and B below
    // must be the top and bottom head of what remains.
    if (hasFilled && hasHollow) dropHeadsByFill(1);
    sortHeadsBySide();
    const NoteHeadRecord& T = heads[std::size_t(headOrder[0])];
    const NoteHeadRecord& B = heads[std::size_t(headOrder[std::size_t(headCount - 1)])];
    // A stem under three quarters of the stave height, 30 for 40, must not project further at the
    // heads' end than at its free end. Equal projections pass.
    if (stemLength() < (3 * staveHeight + 2) / 4) {
        const int a = T.box.top - stemBox.top, b = stemBox.bottom - B.box.bottom;
        if (!down && a < b) return true;
        if (down && a > b) return true;
    }
    // A lone head gives little support, so the stem must run at least a quarter of the stave
    // height past the head's far edge in its direction.
    if (headCount == 1) {
        const int q = (staveHeight + 2) / 4;
        if (!down && T.box.top < stemBox.top + q) return true;
        if (down && T.box.bottom > stemBox.bottom - q) return true;
    }
    filled = false;
    for (int i = 0; i < headCount; ++i) filled = filled || heads[std::size_t(i)].filled;
    if (stemLength() <= (3 * staveHeight + 4) / 8) return true;
    chooseDotCount();
    if (flagCount > 0) {
        int filledLeft = 0;
        for (int i = 0; i < headCount; ++i) filledLeft += heads[std::size_t(i)].filled;
        // A filled head near the free end that has over half its height in the flag's box is
        // treated as part of the flag. Near means within one and a half head heights, 18 for a
        // head of 12. The counter makes sure that one filled head survives.
        for (int i = headCount - 1; i >= 0 && filledLeft > 1; --i) {
            const NoteHeadRecord& h = heads[std::size_t(i)];
            if (!h.filled) continue;
            const Rect o = h.box.intersected(flagBox);
            const int hh = h.box.height();
            const bool nearEnd = down ? h.box.bottom >= stemBox.bottom - 3 * hh / 2 : h.box.top <= stemBox.top + 3 * hh / 2;
            if (!o.isEmpty() && o.height() > hh / 2 && nearEnd) {
                removeHead(i);
                --filledLeft;
            }
        }
        sortHeadsBySide();
        updateHeadUnions();
    }
    // The stem is cut back to the heads at the end opposite its direction, which needs the head
    // unions refreshed above.
    if (!down && stemBox.bottom > headsBox.bottom) stemBox.bottom = headsBox.bottom;
    if (down && stemBox.top < headsBox.top) stemBox.top = headsBox.top;
    updateChordBox(false);
    // Marks last, around the chord as it stays; a dash found on a ledger line is that line.
    if (findMarks(m, bowingMarks) && lineCount > 0) clearCoveredMarks(linesBox, m);
    return false;
}

// covered is only ever set to true, so the caller must initialise it. True without covered means
// that refinements were cleared instead.
bool StemRecord::testRefinedHeadsIn(const Rect& r, bool& covered) {
    bool cleared = false;
    for (int i = 0; i < headCount; ++i) {
        NoteHeadRecord& h = heads[std::size_t(i)];
        if (h.refinedKind == -1 || h.refinedBox.intersected(r).isEmpty()) continue;
        // A refined box counts as covering r only if it lies close to its own head. With the
        // head's left edge at 100 and a width of 20, its right edge must be beyond 80; otherwise
        // the refinement is discarded.
        if (h.box.left - h.refinedBox.right < h.box.width()) {
            covered = true;
            return true;
        }
        h.refinedBox = Rect{};
        h.refinedKind = -1;
        h.refinePass = 0;
        cleared = true;
    }
    return cleared;
}

// Cuts the stem at row a: this record keeps the upper part as an up stem, and N takes the lower
// part as a down stem. It needs at least two heads, because the row is found between them, and N
// must be a different record, as it is cleared.
void StemRecord::splitInto(StemRecord& N, const StaveMetrics& m) {
    bool hasFilled = false, hasHollow = false;
    for (int i = 0; i < headCount; ++i) (heads[std::size_t(i)].filled ? hasFilled : hasHollow) = true;
    if (hasFilled && hasHollow) {
        splitByFill(N);
        return;
    }
    sortHeadsBySide();
    int a = -1, sharedStep = -1000;
    // Two heads at one step are a unison of both voices, so the cut goes through their mean centre
    // row. Side, not height, then decides who gets which.
    for (int i = 0; i < headCount && a < 0; ++i)
        for (int j = i + 1; j < headCount; ++j)
            if (heads[std::size_t(i)].step == heads[std::size_t(j)].step) {
                a = (centreY(heads[std::size_t(i)]) + centreY(heads[std::size_t(j)]) + 1) / 2;
                sharedStep = heads[std::size_t(i)].step;
                break;
            }
    if (a < 0) {
        int gs = -1, ge = -1;
        const int topC = centreY(heads[std::size_t(headOrder[0])]);
        const int botC = centreY(heads[std::size_t(headOrder[std::size_t(headCount - 1)])]);
        if (findStemGap(1, headsBox.top, headsBox.bottom, gs, ge, m)) {
            a = (gs + ge) / 2;
            // Clamping keeps the top head above the cut and the bottom head below it. With centres
            // at 50 and 90, a gap from 92 to 96 gives 94, pulled back to 89. The inner max keeps
            // the bounds in order when the centres nearly meet.
            a = std::clamp(a, topC + 1, std::max(topC + 1, botC - 1));
        } else if (headCount == 2) {
            a = (topC + botC + 1) / 2;
        } else {
            // Without a break, three or more heads are parted between the closest neighbours:
            // centres 20, 40, 50 and 70 give row 45. The upper pair wins a tie.
            int best = 1 << 30;
            for (int k = 0; k + 1 < headCount; ++k) {
                const int c0 = centreY(heads[std::size_t(headOrder[std::size_t(k)])]);
                const int c1 = centreY(heads[std::size_t(headOrder[std::size_t(k + 1)])]);
                if (c1 - c0 < best) best = c1 - c0, a = (c0 + c1) / 2;
            }
        }
    }
    N.clear();
    N.valid = true;
    N.shared = shared;
    // N has to copy the whole stem before this one is shortened, or it would lose its bottom end.
    // The strokes and beam lines of the lower end move with it.
    N.stemBox = N.chordBox = stemBox;
    N.stemBox.top = a + 1;
    stemBox.bottom = a;
    N.ends[1] = ends[1];
    N.beamLines[1] = beamLines[1];
    ends[1] = StemEnd{};
    beamLines[1].clear();
    for (int i = headCount - 1; i >= 0; --i) {
        const NoteHeadRecord& h = heads[std::size_t(i)];
        // For a unison the head right of the stem goes to N even if its centre is not below the
        // cut, since a down stem carries its heads on the right.
        if (centreY(h) > a || (!h.leftOfStem && h.step == sharedStep)) {
            if (N.headCount >= 15) throw CLocExc(LocExcKind::NoEmptyNote);
            N.heads[std::size_t(N.headCount++)] = h;
            removeHead(i);
        }
    }
    // Heads were collected from the last index down, so reversing restores their original order.
    std::reverse(N.heads.begin(), N.heads.begin() + N.headCount);
    for (StemRecord* r : {this, &N}) {
        r->sortHeadsBySide();
        r->updateHeadUnions();
        r->updateChordBox(true);
    }
    down = false;
    N.down = true;
}

// Gives one fill to each voice, with N again the lower one with the down stem. If either fill is
// absent it returns before touching N.
void StemRecord::splitByFill(StemRecord& N) {
    Rect filledBox, hollowBox;
    int heightSum = 0;
    bool filledRight = false, filledLeft = false, allLeftFilled = true, allRightFilled = true;
    for (int i = 0; i < headCount; ++i) {
        const NoteHeadRecord& h = heads[std::size_t(i)];
        (h.filled ? filledBox : hollowBox) = (h.filled ? filledBox : hollowBox).united(h.box);
        heightSum += h.box.height();
        if (h.filled) (h.leftOfStem ? filledLeft : filledRight) = true;
        else (h.leftOfStem ? allLeftFilled : allRightFilled) = false;
    }
    if (filledBox.isEmpty() || hollowBox.isEmpty()) return;
    const int mh = heightSum / std::max(1, headCount);
    bool moveHollow;
    // Side decides first: filled heads only on the left, or no hollow ones there, suit the up
    // stem, so the hollow heads move. The mirrored case moves the filled ones. When both fills are
    // on both sides, the lower group moves.
    if (!filledRight || allLeftFilled) moveHollow = true;
    else if (!filledLeft || allRightFilled) moveHollow = false;
    else moveHollow = filledBox.bottom <= hollowBox.top;
    const Rect& stay = moveHollow ? filledBox : hollowBox;
    const Rect& move = moveHollow ? hollowBox : filledBox;
    N.clear();
    N.valid = true;
    N.shared = shared;
    N.stemBox = N.chordBox = stemBox;
    // Each stem ends half an average head height inside its own group. With heads 12 high and the
    // staying group ending at 100, the stem stops at 94. Unlike the cut in splitInto, the two
    // stems may overlap.
    stemBox.bottom = stay.bottom - mh / 2;
    N.stemBox.top = move.top + mh / 2;
    N.ends[1] = ends[1];
    N.beamLines[1] = beamLines[1];
    ends[1] = StemEnd{};
    beamLines[1].clear();
    for (int i = headCount - 1; i >= 0; --i)
        if (heads[std::size_t(i)].filled != moveHollow && N.headCount < 15) {
            N.heads[std::size_t(N.headCount++)] = heads[std::size_t(i)];
            removeHead(i);
        }
    std::reverse(N.heads.begin(), N.heads.begin() + N.headCount);
    for (StemRecord* r : {this, &N}) {
        r->sortHeadsBySide();
        r->updateHeadUnions();
        r->updateChordBox(true);
    }
    down = false;
    N.down = true;
}

}  // namespace recognition::notes

namespace recognition::notes {

// Tests the left chord against the refined heads of the right one. True means the left chord
// should go, and out is 1 when that is this record. Stems sharing columns are not handled here.
// False can still leave the left chord with a shorter stem and fewer heads.
bool StemRecord::testChordMergeByHeads(StemRecord& other, int& out, const StaveMetrics& m) {
    try {
        if (std::max(stemBox.left, other.stemBox.left) < std::min(stemBox.right, other.stemBox.right)) return false;
        const bool thisLeft = stemBox.left < other.stemBox.left;
        StemRecord& L = thisLeft ? *this : other;
        StemRecord& R = thisLeft ? other : *this;
        out = thisLeft ? 1 : 0;
        const int staveHeight = m.staveHeight, t = (staveHeight + 4) / 8;
        for (int i = 0; i < R.headCount; ++i) {
            const NoteHeadRecord& r = R.heads[std::size_t(i)];
            if (r.refinedKind == -1 || !meets(r.refinedBox, L.stemBox)) continue;
            // The stem is cut where a refined head crosses it. A stem from 100 to 200 with a
            // refined box from 180 to 195 ends at 180; with a box from 95 to 110 it starts at 110.
            if (r.refinedBox.top > L.stemBox.top) L.stemBox.bottom = r.refinedBox.top;
            else L.stemBox.top = r.refinedBox.bottom;
            if (L.stemLength() < (3 * staveHeight + 2) / 4) return true;
            for (int k = L.headCount - 1; k >= 0; --k) {
                const Rect& b = L.heads[std::size_t(k)].box;
                if (b.top >= L.stemBox.bottom || b.bottom <= L.stemBox.top) L.removeHead(k);
            }
        }
        // The second pass compares heads directly, whether or not a refined box met the stem. A
        // left head goes if the overlap is at least t both ways, 5 for a stave height of 40.
        for (int i = 0; i < R.headCount; ++i) {
            const NoteHeadRecord& r = R.heads[std::size_t(i)];
            if (r.refinedKind == -1) continue;
            for (int k = L.headCount - 1; k >= 0; --k) {
                const Rect o = L.heads[std::size_t(k)].box.intersected(r.refinedBox);
                if (!o.isEmpty() && o.width() >= t && o.height() >= t) L.removeHead(k);
            }
            if (L.headCount == 0) return true;
        }
        L.sortHeadsBySide();
        return false;
    } catch (const CLocExc& e) {
        common::countSkipped("chord_checks:testChordMergeByHeads", e);
        return false;
    }
}

}  // namespace recognition::notes
