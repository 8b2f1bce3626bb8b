/*
 * Gathers the beam lines traced at single stems into beams that span several stems, cleans them up
 * and writes the chords they join. build fills m_beams and runs the passes over it in a fixed
 * order; marking and emit then work on what is left. The list is ordered by the left end of the
 * line as it is filled, which lets the scans for partners stop early. A record names its stems by
 * stave and stem index into m_owner, so inserting or deleting a stem must be mirrored through
 * shiftStemIndices or removeStemRef. A CLocExc is caught and counted inside the passes, so a bad
 * reference does not stop the page.
 */
#include "recognition/notes/beam_list.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/common/loc_exc.h"
#include "recognition/common/select_page_staff.h"
#include "recognition/common/skipped_items.h"
#include "recognition/notes/fill_quad.h"
#include "recognition/notes/write_chord.h"

namespace recognition::notes {

using common::CLocExc;

namespace {

int centreX(const Rect& r) { return (r.left + r.right) / 2; }

// Adds the strokes that lie beyond the first one at a stem end, towards the end itself: a stem
// reaching a stack of beams from the other side meets the stack's inner beam first.
void recountEndStrokes(StemRecord& stem, int e, const StaveMetrics& m) {
    // The stride is signed: the search runs from firstY towards firstY - stride, away from the
    // strokes already counted. A stride of 0 gives no direction, so such an end is left as it is.
    StemEnd& E = stem.ends[std::size_t(e)];
    if (!E.hasStrokes() || E.stride == 0) return;
    const Rect& box = stem.stemBox;
    const int f = std::min((m.staveHeight + 5) / 6, m.spacing());
    const int xc = (box.left + box.right) / 2;
    // Three quarters of a stroke, rounded: a stride of 10 gives 8.
    const int tolerance = (3 * std::abs(E.stride) + 2) / 4;
    // More than three strokes on a side end the search, so it runs at most four times.
    while (E.leftCount <= 3 && E.rightCount <= 3) {
        int yNear = E.firstY, yFar = E.firstY - E.stride, yOut = 0;
        // The band is looked for on the left of the stem first and on the right only if that
        // fails. Both searches stay within the page columns.
        bool found = findParallelBand(yNear, yFar, yOut, xc, std::max(0, box.left - f - 2), E.slope, m);
        if (!found) {
            // The first search takes these by reference and may have changed them, so the second
            // starts again from the stem's own values.
            yNear = E.firstY, yFar = E.firstY - E.stride;
            found = findParallelBand(yNear, yFar, yOut, xc, std::min(box.right + f + 2, m.pageWidth() - 1), E.slope, m);
        }
        if (!found) return;
        if (E.leftCount > 1) {
            // The gap between strokes of the stack, from the first stroke to the far edge of the last.
            const int c = E.leftCount;
            // With firstY 100, stride 10, two strokes and lastYLeft 125, the gap is (125 - 20 -
            // 100) / 1 = 5. The next band should then begin near 95, and with a tolerance of 8 a
            // near edge from 88 to 102 is accepted. With fewer than two strokes on the left there
            // is no gap to compare and the band is taken as found.
            const int gap = (E.lastYLeft - c * E.stride - E.firstY) / (c - 1);
            if (std::abs(yNear - (E.firstY - gap)) >= tolerance) return;
        }
        // A side without strokes stays at 0: the new stroke is added where the stem already had
        // some.
        if (E.leftCount > 0) ++E.leftCount;
        if (E.rightCount > 0) ++E.rightCount;
        // The far edge of the new band becomes the first stroke, so the next round looks beyond
        // it. In the example above yOut would be about 85, and the gap over three strokes again
        // comes to (125 - 30 - 85) / 2 = 5.
        E.firstY = yOut;
    }
}

}  // namespace

// Takes the stave of the first stem reference, or stave 0 for a record without stems. The
// references may span several staves, so the result depends on their order.
StaveMetrics& CBeamList::beamStaveMetrics(const BeamRecord& r) {
    return m_owner.metrics(r.stemCount > 0 ? r.stems[0].stave : 0);
}

// Starts a record from one stem's line. It is appended and then moved to its place, so references
// and indices into m_beams held by a caller may mean another record afterwards.
void CBeamList::createBeam(const BeamLine& line, int stave, int stem, int side) {
    BeamRecord r;
    r.line = line;
    r.hasStaveBelow = m_owner.hasStaveBelow(stave) ? 1 : 0;
    r.hasStaveAbove = m_owner.hasStaveAbove(stave) ? 1 : 0;
    r.addStemRef(stave, stem, side);
    m_beams.push_back(r);
    keepSortedByStart(count() - 1);
}

// Moves record n towards the front until its left neighbour starts no further right. It does not
// move a record to the right, so it suits a new last record or one whose x0 has dropped. Records
// with equal x0 keep their order.
void CBeamList::keepSortedByStart(int n) {
    while (n > 0 && m_beams[std::size_t(n)].line.x0 < m_beams[std::size_t(n) - 1].line.x0) {
        std::swap(m_beams[std::size_t(n)], m_beams[std::size_t(n) - 1]);
        --n;
    }
}

// The order of the passes matters. Crossed stems are attached before merging, which looks at the
// stems of both beams; clipping comes before the length test, so that the test measures the part
// between stems; the thickness is evened out before the recount that relies on it; and the stem
// ends are attached last, to the beams that survived.
void CBeamList::build() {
    const int staves = m_owner.slotCount();
    for (int s = 0; s < staves; ++s) {
        for (int j = 0; j < m_owner.stemCount(s); ++j) {
            try {
                StemRecord& stem = m_owner.stem(s, j);
                if (stem.beamLines[0].valid || stem.beamLines[1].valid) addStemBeams(stem, s, j);
            } catch (const CLocExc& e) {
                common::countSkipped("beam_list:build", e);
            }
        }
    }
    if (m_beams.empty()) return;
    attachCrossedStems();
    mergeContinuedBeams();
    clipToStems();
    dropShortAndNested();
    equaliseBeamThickness();
    recountStemBeams();
    attachStemEnds();
}

// Offers the line of each stem end to the beams found so far and starts a new beam when none takes
// it.
void CBeamList::addStemBeams(StemRecord& stem, int s, int j) {
    try {
        const StaveMetrics& m = m_owner.metrics(s);
        for (int side = 0; side < 2; ++side) {
            const BeamLine& line = stem.beamLines[std::size_t(side)];
            // Lines with a zero or negative thickness stay out of the list; later passes use the
            // thickness as a distance.
            if (!line.valid || line.thickness <= 0) continue;
            const int reach = m.staveHeight / 6;
            // Beams are sorted by x0, so the scan can stop at the first one starting beyond this
            // column. For a stave height of 60 the reach is 10 pixels past the line or the stem,
            // whichever ends further right.
            const int limit = std::min(m.pageWidth() - 1, std::max(line.x1, stem.stemBox.right) + reach);
            bool taken = false;
            for (int i = 0; i < count() && m_beams[std::size_t(i)].line.x0 <= limit; ++i) {
                BeamRecord& r = m_beams[std::size_t(i)];
                // The side is not compared: a beam that already holds this stem from either end
                // settles the line, and no new record is made for it.
                if (r.hasStem(s, j)) {
                    taken = true;
                    break;
                }
                if (r.tryExtend(line, reach, m) && r.addStemRef(s, j, side)) {
                    // Extending may have moved the left end, so the order is restored at once. r
                    // may now refer to a different record, which is why the loop is left right
                    // after.
                    keepSortedByStart(i);
                    taken = true;
                    break;
                }
            }
            if (!taken) createBeam(line, s, j, side);
        }
    } catch (const CLocExc& e) {
        common::countSkipped("beam_list:addStemBeams", e);
    }
}

// Adds stems that touch a beam although their own trace did not lead to it.
void CBeamList::attachCrossedStems() {
    // Saved before any crossed stem is added: dropShortAndNested is more lenient with beams that
    // more than one trace supported.
    for (BeamRecord& r : m_beams) r.tracedStemCount = r.stemCount;
    const int records = count();
    const int staves = m_owner.slotCount();
    for (int s = 0; s < staves; ++s) {
        for (int j = 0; j < m_owner.stemCount(s); ++j) {
            try {
                const StaveMetrics& m = m_owner.metrics(s);
                const int c = m.staveHeight / 4;
                const StemRecord& stem = m_owner.stem(s, j);
                if (!stem.valid && stem.stemBox.isEmpty()) continue;
                for (int i = 0; i < records && i < count(); ++i) {
                    BeamRecord& r = m_beams[std::size_t(i)];
                    // Later beams start at least as far right, so none of them can be within a
                    // quarter stave height of this stem either.
                    if (stem.stemBox.right < r.line.x0 - c) break;
                    if (r.hasStem(s, j)) continue;
                    int side = 0;
                    if (r.testStemHit(stem.stemBox, c, side, m)) r.addStemRef(s, j, side);
                }
            } catch (const CLocExc& e) {
                common::countSkipped("beam_list:attachCrossedStems", e);
            }
        }
    }
}

// Tells whether b is a piece of a that tryExtend did not accept: b must lie within a's columns,
// both its ends must be near a's line, and a stem of a must stand at or near b. The tolerance is
// the two thicknesses together, so beams of 8 and 7 pixels may be 15 apart.
bool CBeamList::beamsLinked(const BeamRecord& a, const BeamRecord& b) {
    const BeamLine &p = a.line, &q = b.line;
    const int tol = p.thickness + q.thickness;
    if (!(p.x0 <= q.x0 && q.x1 <= p.x1)) return false;
    if (std::min(p.y0, p.y1) > std::max(q.y0, q.y1) + tol || std::min(q.y0, q.y1) > std::max(p.y0, p.y1) + tol)
        return false;
    if (lineDistance({q.x0, q.y0}, {p.x0, p.y0}, p.slope) > tol || lineDistance({q.x1, q.y1}, {p.x0, p.y0}, p.slope) > tol)
        return false;
    if (b.stemCount <= 0) return false;
    // A quarter of the stave height, rounded, by which a stem of a may miss b's columns on either
    // side.
    const int r = (m_owner.metrics(b.stems[0].stave).staveHeight + 2) / 4;
    for (int i = 0; i < a.stemCount; ++i) {
        const StemRef& ref = a.stems[std::size_t(i)];
        const Rect& box = m_owner.stem(ref.stave, ref.stem).stemBox;
        if (box.left < q.x1 + r && box.right > q.x0 - r) return true;
    }
    return false;
}

// Joins beams that continue or cover one another into the earlier record.
void CBeamList::mergeContinuedBeams() {
    for (int i = 0; i + 1 < count(); ++i) {
        const StaveMetrics* mp = nullptr;
        try {
            mp = &beamStaveMetrics(m_beams[std::size_t(i)]);
        } catch (const CLocExc& e) {
            common::countSkipped("beam_list:mergeContinuedBeams", e);
            continue;
        }
        const StaveMetrics& m = *mp;
        for (int j = i + 1; j < count();) {
            BeamRecord& a = m_beams[std::size_t(i)];
            const BeamRecord& b = m_beams[std::size_t(j)];
            const int reach = (3 * a.line.thickness + 1) / 2;
            // The reach is one and a half thicknesses, rounded. A beam of thickness 9 ending at
            // 200 has a reach of 14, so the scan ends at the first beam starting at 214 or beyond.
            if (a.line.x1 + reach <= b.line.x0) break;
            bool merge = false;
            try {
                merge = a.tryExtend(b.line, reach, m) || beamsLinked(a, b);
            } catch (const CLocExc& e) {
                common::countSkipped("beam_list:mergeContinuedBeams", e);
            }
            if (!merge) {
                ++j;
                continue;
            }
            // b refers into m_beams, so its stems must be copied before the removal.
            a.addStemRefsOf(b);
            removeAt(j);
            // The beam may have grown, so beams turned down before are tried again from the start.
            j = i + 1;
        }
    }
}

void CBeamList::clipToStems() {
    for (BeamRecord& r : m_beams) {
        if (r.stemCount <= 0) continue;
        try {
            // Starting from the opposite ends lets the first stem set both bounds; the clamps
            // below then keep the line from growing.
            int lo = r.line.x1, hi = r.line.x0;
            for (int i = 0; i < r.stemCount; ++i) {
                const Rect& box = m_owner.stem(r.stems[std::size_t(i)].stave, r.stems[std::size_t(i)].stem).stemBox;
                lo = std::min(lo, box.left);
                hi = std::max(hi, box.right);
            }
            lo = std::max(lo, r.line.x0);
            hi = std::min(hi, r.line.x1);
            if (lo != r.line.x0 || hi != r.line.x1) r.line.setEnds(lo, hi);
        } catch (const CLocExc& e) {
            common::countSkipped("beam_list:clipToStems", e);
        }
    }
}

// The counterpart of clipToStems: it lengthens the line to its outermost stems and does not
// shorten it. Fewer than two stems leave it alone.
void CBeamList::extendToStems(BeamRecord& r) {
    if (r.stemCount < 2) return;
    int lo = 1 << 30, hi = -(1 << 30);
    for (int i = 0; i < r.stemCount; ++i) {
        const Rect& box = m_owner.stem(r.stems[std::size_t(i)].stave, r.stems[std::size_t(i)].stem).stemBox;
        lo = std::min(lo, box.left);
        hi = std::max(hi, box.right);
    }
    // y is read off the line before the end is moved.
    if (lo < r.line.x0) r.line.y0 = r.line.yAt(lo), r.line.x0 = lo;
    if (hi > r.line.x1) r.line.y1 = r.line.yAt(hi), r.line.x1 = hi;
}

// Handles two beams holding the same end of the same stem. True means that the caller must remove
// one of them: a when aInner is set, otherwise b.
bool CBeamList::mergeIfSharedStem(BeamRecord& a, BeamRecord& b, bool& aInner) {
    bool shared = false;
    for (int i = 0; i < a.stemCount && !shared; ++i) {
        const StemRef& r = a.stems[std::size_t(i)];
        shared = b.findStemRef(r.stave, r.stem, r.side);
    }
    if (!shared) return false;
    int bottomRefs = 0;
    for (int i = 0; i < a.stemCount; ++i) bottomRefs += a.stems[std::size_t(i)].side == 1;
    for (int i = 0; i < b.stemCount; ++i) bottomRefs += b.stems[std::size_t(i)].side == 1;
    const int yb = b.line.yAt(a.line.x0);
    // The inner beam is the one nearer the stem bodies. With no reference to side 1 that is the
    // lower beam, the one with the larger y: a at 120 against b at 100 makes a the inner one. A
    // single side 1 reference turns the comparison round. Both heights are taken at a's left end,
    // and on a tie b counts as inner.
    aInner = bottomRefs == 0 ? a.line.y0 > yb : a.line.y0 < yb;
    BeamRecord& inner = aInner ? a : b;
    BeamRecord& outer = aInner ? b : a;
    bool contained = true;
    for (int i = 0; i < inner.stemCount && contained; ++i) {
        const StemRef& r = inner.stems[std::size_t(i)];
        contained = outer.findStemRef(r.stave, r.stem, r.side);
    }
    // The outer beam already has all the inner one's stems, so its line needs no change.
    if (contained) return true;
    outer.line.mergeSlope(inner.line);
    outer.addStemRefsOf(inner);
    extendToStems(outer);
    return true;
}

// Removes beams with fewer than two stems and those too short, then folds together beams that
// share a stem end.
void CBeamList::dropShortAndNested() {
    for (int i = 0; i < count();) {
        BeamRecord& r = m_beams[std::size_t(i)];
        bool drop = r.stemCount <= 1;
        if (!drop) {
            try {
                const int staveHeight = beamStaveMetrics(r).staveHeight;
                // For a stave height of 60, a beam with several traced stems must be longer than
                // 20 pixels, one that owes its stems to crossing longer than 30. If the metrics
                // cannot be had, the beam is kept.
                const int limit = r.tracedStemCount > 1 ? (staveHeight + 2) / 3 : (staveHeight + 1) / 2;
                drop = r.line.x1 - r.line.x0 <= limit;
            } catch (const CLocExc& e) {
                common::countSkipped("beam_list:dropShortAndNested", e);
            }
        }
        if (drop) removeAt(i);
        else ++i;
    }
    for (int i = 0; i < count(); ++i) {
        for (int j = i + 1; j < count() && i < count();) {
            BeamRecord& a = m_beams[std::size_t(i)];
            BeamRecord& b = m_beams[std::size_t(j)];
            if (a.line.x1 <= b.line.x0 - 2 * b.line.thickness) break;
            bool aInner = false;
            bool merged = false;
            try {
                merged = mergeIfSharedStem(a, b, aInner);
            } catch (const CLocExc& e) {
                common::countSkipped("beam_list:dropShortAndNested", e);
            }
            if (!merged) {
                ++j;
                continue;
            }
            if (aInner) {
                // The next beam has moved into slot i and needs the whole comparison anew. The
                // removal may also have emptied the slot, hence the test of i in the loop
                // condition.
                removeAt(i);
                j = i + 1;
            } else {
                removeAt(j);
            }
        }
    }
}

// Gives all staves one common beam thickness, provided that their heights are alike; a single
// stave that differs too much from stave 0 leaves all of them unchanged.
void CBeamList::equaliseBeamThickness() {
    const int staves = m_owner.slotCount();
    if (staves == 0) return;
    try {
        const int a = m_owner.metrics(0).staveHeight;
        long sum = 0;
        int n = 0;
        for (int s = 0; s < staves; ++s) {
            const StaveMetrics& m = m_owner.metrics(s);
            const int b = m.staveHeight;
            // The test runs both ways, each height within about a sixth of the other. Against a
            // height of 60 it passes 52 to 69: 51 fails because (7 * 51 + 3) / 6 is 60, which is
            // not above 60.
            if (!((5 * a + 3) / 6 < b && b < (7 * a + 3) / 6 && (5 * b + 3) / 6 < a && a < (7 * b + 3) / 6)) return;
            // Staves with fewer than two measured beams do not enter the mean, yet they receive it
            // below.
            if (m.beam.count >= 2) sum += m.beam.mean, ++n;
        }
        if (n == 0) return;
        const int mean = int((sum + n / 2) / n);
        for (int s = 0; s < staves; ++s) m_owner.metrics(s).setBeamThickness(mean);
    } catch (const CLocExc& e) {
        common::countSkipped("beam_list:equaliseBeamThickness", e);
    }
}

// Counts the stacked beams again on the stems' own lines, using the stave metrics as
// equaliseBeamThickness left them; the line of the beam record is not touched.
void CBeamList::recountStemBeams() {
    for (BeamRecord& r : m_beams) {
        for (int i = 0; i < r.stemCount; ++i) {
            try {
                const StemRef& ref = r.stems[std::size_t(i)];
                m_owner.stem(ref.stave, ref.stem).beamLines[std::size_t(ref.side)].recountBeams(m_owner.metrics(ref.stave));
            } catch (const CLocExc& e) {
                common::countSkipped("beam_list:recountStemBeams", e);
            }
        }
    }
}

// Hands the final line of each beam to its stems. A stem that refuses it loses its reference, and
// a beam left without stems is removed.
void CBeamList::attachStemEnds() {
    for (int n = 0; n < count();) {
        BeamRecord& r = m_beams[std::size_t(n)];
        r.sortStemRefs();
        // The slope must match the final ends before heights are read off the line below.
        r.line.slopeFromEnds();
        for (int i = 0; i < r.stemCount;) {
            bool keep = true;
            try {
                const StemRef ref = r.stems[std::size_t(i)];
                StemRecord& stem = m_owner.stem(ref.stave, ref.stem);
                const int beamThickness = m_owner.metrics(ref.stave).beam.mean;
                // The stave's mean weighs twice as much as the beam's own thickness: 12 on the
                // beam and 9 on the stave give (12 + 18 + 1) / 3 = 10.
                const int d = (r.line.thickness + 2 * beamThickness + 1) / 3;
                const int yb = r.line.yAt(centreX(stem.stemBox));
                keep = stem.attachBeamEnd(yb, r.line.x0, r.line.x1, d, r.line.slope, ref.side);
            } catch (const CLocExc& e) {
                common::countSkipped("beam_list:attachStemEnds", e);
            }
            if (keep) ++i;
            else r.removeStemRefAt(i);
        }
        if (r.stemCount == 0) removeAt(n);
        else ++n;
    }
}

// Searches for further strokes at stems that meet the beam with the other end than the majority
// do.
void CBeamList::resolveMinoritySides() {
    for (BeamRecord& r : m_beams) {
        if (r.stemCount <= 0) continue;
        try {
            int stave = 0, side = 0;
            r.majorityStaveAndSide(stave, side);
            for (int i = 0; i < r.stemCount; ++i) {
                const StemRef& ref = r.stems[std::size_t(i)];
                if (ref.side != side) recountEndStrokes(m_owner.stem(ref.stave, ref.stem), ref.side, m_owner.metrics(ref.stave));
            }
        } catch (const CLocExc& e) {
            common::countSkipped("beam_list:resolveMinoritySides", e);
        }
    }
}

// Changes nothing and returns the stave and a copy of the stem box, not indices. A stem held by
// two beams can be listed twice.
std::vector<std::pair<int, Rect>> CBeamList::stemsWithInkForOneMoreBeam() {
    std::vector<std::pair<int, Rect>> out;
    for (const BeamRecord& r : m_beams) {
        for (int i = 0; i < r.stemCount; ++i) {
            try {
                const StemRef& ref = r.stems[std::size_t(i)];
                const StemRecord& stem = m_owner.stem(ref.stave, ref.stem);
                if (stem.hasInkForOneMoreBeam(ref.side, m_owner.metrics(ref.stave))) out.push_back({ref.stave, stem.stemBox});
            } catch (const CLocExc& e) {
                common::countSkipped("beam_list:stemsWithInkForOneMoreBeam", e);
            }
        }
    }
    return out;
}

// Covers the beams in the mask, one quadrilateral for each pair of neighbouring stems. The
// references of the record are left in this left-to-right order.
void CBeamList::mark(common::PageMask& mask) {
    for (BeamRecord& r : m_beams) {
        if (r.stemCount <= 0) continue;
        try {
            // References by the left x of their stems.
            for (int i = 0; i + 1 < r.stemCount; ++i) {
                int best = i;
                for (int j = i + 1; j < r.stemCount; ++j) {
                    const StemRef& a = r.stems[std::size_t(j)];
                    const StemRef& b = r.stems[std::size_t(best)];
                    if (m_owner.stem(a.stave, a.stem).stemBox.left < m_owner.stem(b.stave, b.stem).stemBox.left) best = j;
                }
                std::swap(r.stems[std::size_t(i)], r.stems[std::size_t(best)]);
            }
            const int at = std::max(0, r.stemCount - 2);
            // A margin of a third of the mean beam thickness, taken from the stave of the last
            // stem but one. With a mean of 10 it is 3, so a range from 100 to 125 is filled from
            // 97 to 128.
            const int d = m_owner.metrics(r.stems[std::size_t(at)].stave).beam.mean / 3;
            for (int i = 0; i + 1 < r.stemCount; ++i) {
                const StemRef& a = r.stems[std::size_t(i)];
                const StemRef& b = r.stems[std::size_t(i) + 1];
                const StemRecord& p = m_owner.stem(a.stave, a.stem);
                const StemRecord& q = m_owner.stem(b.stave, b.stem);
                int x0 = 0, ya = 0, yb = 0, x1 = 0, yc = 0, yd = 0;
                if (!p.getEndStrokeRange(a.side, 1, x0, ya, yb) || !q.getEndStrokeRange(b.side, 0, x1, yc, yd)) continue;
                if (x1 <= x0) continue;
                fillQuad(mask, x0, ya - d, yb + d, x1, yc - d, yd + d);
            }
        } catch (const CLocExc& e) {
            common::countSkipped("beam_list:mark", e);
        }
    }
}

// Drops references to stems without strokes at either end. If fewer than two remain there is no
// beam to write: the ends of the remaining stems are cleared, and on false the caller must remove
// the record.
bool CBeamList::keepWritableStems(BeamRecord& r) {
    for (int k = 0; k < r.stemCount;) {
        const StemRef& ref = r.stems[std::size_t(k)];
        const StemRecord& stem = m_owner.stem(ref.stave, ref.stem);
        if (!stem.ends[0].hasStrokes() && !stem.ends[1].hasStrokes()) r.removeStemRefAt(k);
        else ++k;
    }
    if (r.stemCount >= 2) return true;
    for (int k = 0; k < r.stemCount; ++k)
        m_owner.stem(r.stems[std::size_t(k)].stave, r.stems[std::size_t(k)].stem).clearStemEnd(r.stems[std::size_t(k)].side);
    return false;
}

// Applies the same filter as emit without writing anything, so that what is left can be used
// before the writing.
void CBeamList::dropUnwritable() {
    for (int i = 0; i < count();) {
        try {
            if (!keepWritableStems(m_beams[std::size_t(i)])) {
                removeAt(i);
                continue;
            }
        } catch (const CLocExc& e) {
            common::countSkipped("beam_list:dropUnwritable", e);
            // As the writing: a beam with a bad stem reference is left to it.
        }
        ++i;
    }
}

// Writes the beams in list order and returns the number of chords written. The index i serves as
// the link of the beam's chords; removals happen at i before anything is written for it, so links
// already given out stay right.
int CBeamList::emit(store::ScoreContext& ctx, int row) {
    int written = 0;
    for (int i = 0; i < count();) {
        BeamRecord& r = m_beams[std::size_t(i)];
        try {
            int stave = 0, side = 0;
            r.majorityStaveAndSide(stave, side);
            // A stave without a staff on the page loses this beam only; later beams are written.
            if (!common::selectPageStaff(ctx, row, stave)) {
                ++i;
                continue;
            }
            if (!keepWritableStems(r)) {
                removeAt(i);
                continue;
            }
            const StaveMetrics& m = m_owner.metrics(stave);
            // Right to left: each chord then joins the group its right neighbour began.
            std::vector<int> order;
            // Indices are sorted instead of the references, which leaves the record's own order as
            // it was.
            for (int k = 0; k < r.stemCount; ++k) order.push_back(k);
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                const StemRef& p = r.stems[std::size_t(a)];
                const StemRef& q = r.stems[std::size_t(b)];
                return m_owner.stem(p.stave, p.stem).stemBox.left > m_owner.stem(q.stave, q.stem).stemBox.left;
            });
            // Chords of this beam are told from those of earlier beams by this count; lastDown has
            // a meaning only once it is exceeded.
            const int writtenBefore = written;
            bool lastDown = false;
            for (int k : order) {
                const StemRef ref = r.stems[std::size_t(k)];
                StemRecord& stem = m_owner.stem(ref.stave, ref.stem);
                // A stem under two beams (two voices on one stem) is written once.
                if (stem.written) continue;
                // The first chord written (the rightmost) starts the group; a group to its right
                // is another beam. The store joins a stem to the stem of its own direction in the
                // next column, so a stem pointing away from its right neighbour (a kneed beam)
                // would join whatever other beam has a stem that way there: it keeps a record of
                // its own with this beam's link, and writeBeamGroup gathers the group by link.
                const bool join = written > writtenBefore && stem.down == lastDown;
                if (writeChord(stem, ctx, row, m, ref.stave - stave, {&r, i, side, ref.side, join}) > 0) {
                    ++written;
                    lastDown = stem.down;
                }
            }
            if (written > writtenBefore) writeBeamGroup(ctx, row, i);
        } catch (const CLocExc& e) {
            common::countSkipped("beam_list:emit", e);
        }
        ++i;
    }
    return written;
}

// Follows the deletion of a stem from its stave: references to it go, and higher indices drop by
// one. After deleting stem 4, a reference to 5 becomes 4 and is not tested again, because i moves
// on.
void CBeamList::removeStemRef(int stave, int stem) {
    for (int n = 0; n < count();) {
        BeamRecord& r = m_beams[std::size_t(n)];
        bool emptied = false;
        for (int i = 0; i < r.stemCount;) {
            StemRef& ref = r.stems[std::size_t(i)];
            if (ref.stave == stave && ref.stem == stem) {
                r.removeStemRefAt(i);
                if (r.stemCount == 0) emptied = true;
                continue;
            }
            if (ref.stave == stave && ref.stem > stem) --ref.stem;
            ++i;
        }
        if (emptied) removeAt(n);
        else ++n;
    }
}

// Makes room for a stem inserted at this index. With onlyBottom the stem is treated as split in
// two: for index 4, a side 0 reference to 4 stays, a side 1 reference to 4 becomes 5, and 5
// becomes 6.
void CBeamList::shiftStemIndices(int stave, int stem, bool onlyBottom) {
    for (BeamRecord& r : m_beams)
        for (int i = 0; i < r.stemCount; ++i) {
            StemRef& ref = r.stems[std::size_t(i)];
            if (ref.stave != stave || ref.stem < stem) continue;
            if (onlyBottom && ref.stem == stem && ref.side != 1) continue;
            ++ref.stem;
        }
}

int CBeamList::getStemCount(int n) const { return n < 0 || n >= count() ? -1 : m_beams[std::size_t(n)].stemCount; }

// Returns -1 for an index outside the list and then leaves side unchanged.
int CBeamList::getMajorityStave(int n, int& side) const {
    if (n < 0 || n >= count()) return -1;
    int stave = 0;
    m_beams[std::size_t(n)].majorityStaveAndSide(stave, side);
    return stave;
}

// Returns 0 on success and -1 for an index outside the list, with p unchanged; getBeamEnd does the
// same.
int CBeamList::getBeamStart(int n, Point& p) const {
    if (n < 0 || n >= count()) return -1;
    p = {m_beams[std::size_t(n)].line.x0, m_beams[std::size_t(n)].line.y0};
    return 0;
}

int CBeamList::getBeamEnd(int n, Point& p) const {
    if (n < 0 || n >= count()) return -1;
    p = {m_beams[std::size_t(n)].line.x1, m_beams[std::size_t(n)].line.y1};
    return 0;
}

std::string dump(const CBeamList& list) {
    std::string s;
    for (const BeamRecord& r : list.beams()) s += dump(r);
    return s;
}

}  // namespace recognition::notes
