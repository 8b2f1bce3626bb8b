/*
 * Keeps the stems that hang from one beam and decides by page ink whether another stem or line
 * belongs to it. References fill the first stemCount slots of a fixed array without gaps, and
 * additions, removals and sorting keep them so. The geometric tests work from the line:
 * testStemHit extrapolates it to the stem and looks for black in between, then weighs the stem end
 * met against the references already held. It adds nothing itself, so the caller passes the
 * reported side on to addStemRef. tryExtend changes the line, but only once every test has passed.
 */
#include "recognition/notes/beam_record.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/common/loc_exc.h"
#include "recognition/page/run_primitives.h"

namespace recognition::notes {

using common::CLocExc;
using common::LocExcKind;

// Both links start at 1, and while both stay set addStemRef skips its stave check.
void BeamRecord::init() {
    stemCount = tracedStemCount = 0;
    stems.fill(StemRef{});
    hasStaveBelow = hasStaveAbove = 1;
}

const StemRef& BeamRecord::getStemRef(int n) const {
    if (n < 0 || n >= stemCount) throw CLocExc(LocExcKind::BadNumStem, n);
    return stems[std::size_t(n)];
}

void BeamRecord::setStemRef(int n, const StemRef& r) {
    if (n < 0 || n >= stemCount) throw CLocExc(LocExcKind::BadNumStem, n);
    stems[std::size_t(n)] = r;
}

// Duplicates are not looked for here; addStemRefsOf asks hasStem first.
bool BeamRecord::addStemRef(int stave, int stem, int side) {
    if (stemCount >= kMaxBeamStems) return false;
    if (stemCount > 0 && !(hasStaveBelow && hasStaveAbove)) {
        // The scan finds the outermost staves and one between them. References on staves 0, 1, 2
        // in that order give lo 0, mid 1, hi 2, so stave 3 is refused while another stem on stave
        // 1 is taken. With a single reference all three are equal, which pins a record without a
        // stave below to that stave.
        int lo = stems[0].stave, hi = lo, mid = lo;
        for (int i = 0; i < stemCount; ++i) {
            const int v = stems[std::size_t(i)].stave;
            if (v < lo) lo = v;
            else if (v > hi) mid = hi, hi = v;
            else if (v > lo && v < hi) mid = v;
        }
        if ((stave < lo || stave > hi) && lo < mid && mid < hi) return false;
        if (!hasStaveBelow && stave != mid) return false;
    }
    stems[std::size_t(stemCount++)] = {stave, stem, side};
    return true;
}

bool BeamRecord::findStemRef(int stave, int stem, int side) const {
    for (int i = 0; i < stemCount; ++i)
        if (stems[std::size_t(i)] == StemRef{stave, stem, side}) return true;
    return false;
}

bool BeamRecord::hasStem(int stave, int stem) const {
    for (int i = 0; i < stemCount; ++i)
        if (stems[std::size_t(i)].stave == stave && stems[std::size_t(i)].stem == stem) return true;
    return false;
}

// The later references move down one place and keep their order, so a loop that removes while
// counting upwards must look at the same index again.
void BeamRecord::removeStemRefAt(int n) {
    if (n < 0 || n >= stemCount) throw CLocExc(LocExcKind::BadNumStem, n);
    for (int i = n; i + 1 < stemCount; ++i) stems[std::size_t(i)] = stems[std::size_t(i) + 1];
    --stemCount;
    stems[std::size_t(stemCount)] = StemRef{-1, -1, stems[std::size_t(stemCount)].side};
}

void BeamRecord::sortStemRefs() {
    for (int i = 0; i + 1 < stemCount; ++i) {
        int best = i;
        for (int j = i + 1; j < stemCount; ++j) {
            const StemRef& a = stems[std::size_t(j)];
            const StemRef& b = stems[std::size_t(best)];
            if (a.stave < b.stave || (a.stave == b.stave && a.stem < b.stem)) best = j;
        }
        std::swap(stems[std::size_t(i)], stems[std::size_t(best)]);
    }
}

// A stem already held is passed over even when the other record meets it at its other end, so the
// side held here wins. References that addStemRef refuses are left out.
void BeamRecord::addStemRefsOf(const BeamRecord& other) {
    for (int i = 0; i < other.stemCount; ++i) {
        const StemRef& r = other.stems[std::size_t(i)];
        if (!hasStem(r.stave, r.stem)) addStemRef(r.stave, r.stem, r.side);
    }
}

// The side is counted over the references of all staves, not just those of the chosen one.
int BeamRecord::majorityStaveAndSide(int& stave, int& side) const {
    if (stemCount <= 0) throw CLocExc(LocExcKind::NoStemsInBeam);
    int best = -1, bestCount = 0, bottom = 0;
    for (int i = 0; i < stemCount; ++i) {
        const StemRef& r = stems[std::size_t(i)];
        bottom += r.side == 1;
        int c = 0;
        for (int j = 0; j < stemCount; ++j) c += stems[std::size_t(j)].stave == r.stave;
        if (c > bestCount) best = r.stave, bestCount = c;
    }
    stave = best;
    side = bottom >= stemCount - bottom ? 1 : 0;
    return side;
}

bool BeamRecord::isMostlyBlack(const Rect& r, const StaveMetrics& m) {
    // A strip this thin passes without its ink being counted; tryExtend widens its joint for that
    // reason.
    if (r.width() < 3 || r.height() < 3) return true;
    const std::vector<int> rows = page::rowCounts(r, m.runs());
    long black = 0;
    for (int v : rows) black += v;
    const long area = long(r.width()) * r.height();
    return black >= (area * 5 + 4) / 8;
}

bool BeamRecord::testStemHit(const Rect& r, int c, int& side, const StaveMetrics& m) const {
    const BeamLine& L = line;
    const int t = L.thickness, staveHeight = m.staveHeight;
    if (r.left > L.x1 + c || r.right < L.x0 - c) return false;
    const int xc = (r.left + r.right + 1) / 2;
    // The line's top edge at the stem's centre column, extrapolated by the slope when the stem
    // stands beyond an end.
    const int yb = L.y0 + roundHalfUp((xc - L.x0) * L.slope);
    const int margin = std::max(4, (staveHeight + 10) / 20);
    Rect between;
    if (r.left > L.x1 + margin)
        between = {L.x1 + 1, std::min(L.y1, yb), r.left, std::max(L.y1, yb) + t + 1};
    else if (r.right < L.x0 - margin)
        between = {r.right + 1, std::min(L.y0, yb), L.x0, std::max(L.y0, yb) + t + 1};
    if (!between.isEmpty()) {
        between = page::clipToPage(between, m.runs());
        if (!isMostlyBlack(between, m)) return false;
    }
    const int half = (t + 1) / 2;
    // A stem shorter than the stave may end twice as far from the beam on its free side. With t
    // 10, half is 5, so such a stem's top may lie up to 10 rows below the band instead of 5.
    const int near = r.height() < staveHeight ? 2 * half : half;
    const int top = r.top, bottom = r.bottom;
    if (top >= yb - half && top <= yb + t + near) {
        side = 0;
    } else if (bottom >= yb - near && bottom <= yb + t + half) {
        side = 1;
    } else if (top < std::min(yb, yb + t) && bottom > std::max(yb, yb + t)) {
        // The stem runs through the band and the end nearer its middle counts: for a middle at 105
        // and a stem from 40 to 130, 65 against 25 gives the bottom end.
        const int middle = yb + t / 2;
        side = middle - top >= bottom - middle ? 1 : 0;
    } else {
        // The stem stops short of the beam. Up to a stave height away it still joins if few rows
        // between are wholly white: with near 5, a gap of 24 rows may have 8.
        if (top > yb + staveHeight || bottom < yb - staveHeight) return false;
        Rect gap = yb < top ? Rect{r.left, yb, r.right + 1, top} : Rect{r.left, bottom, r.right + 1, yb};
        side = yb < top ? 0 : 1;
        gap = page::clipToPage(gap, m.runs());
        if (!gap.isEmpty()) {
            const std::vector<int> rows = page::rowCounts(gap, m.runs());
            const int white = int(std::count(rows.begin(), rows.end(), 0));
            if (white > std::max(near, (gap.height() + 2) / 3)) return false;
        }
    }
    // The stem crosses the line's band within its x range.
    if (r.bottom >= std::min(yb, yb + t) && r.top <= std::max(yb, yb + t) && r.right >= L.x0 && r.left <= L.x1)
        return true;
    // A stem that does not cross the line must meet it at the same end as the stems held; a beam
    // with both kinds takes either.
    int z = 0;
    for (int i = 0; i < stemCount; ++i) z += stems[std::size_t(i)].side == 0;
    if (z > 0 && z < stemCount) return true;
    return side == (z == 0 ? 1 : 0);
}

bool BeamRecord::tryExtend(const BeamLine& p, int g, const StaveMetrics& m) {
    BeamLine& q = line;
    if (p.x1 + g < q.x0 || q.x1 + g < p.x0) return false;
    if (std::min(p.y0, p.y1) > std::max(q.y0, q.y1) + q.thickness) return false;
    if (std::min(q.y0, q.y1) > std::max(p.y0, p.y1) + p.thickness) return false;
    if (q.thickness < p.thickness / 2 || p.thickness < q.thickness / 2) return false;
    if (!slopesAgree(q.slope, p.slope)) return false;
    // Each line's two ends must lie close to the other line. A thickness of 10 allows a distance
    // of 8.
    const int tol = (3 * q.thickness) / 4 + 1;
    if (lineDistance({p.x0, p.y0}, {q.x0, q.y0}, q.slope) > tol || lineDistance({p.x1, p.y1}, {q.x0, q.y0}, q.slope) > tol ||
        lineDistance({q.x0, q.y0}, {p.x0, p.y0}, p.slope) > tol || lineDistance({q.x1, q.y1}, {p.x0, p.y0}, p.slope) > tol)
        return false;
    auto columnsBetween = [&](const BeamLine& a, const BeamLine& b) {
        // The end column of a and the start column of b, joined.
        Rect r{std::min(a.x1, b.x0 - 1), std::min({a.y1, b.y0}), std::max(a.x1 + 1, b.x0) + 1,
               std::max(a.y1 + a.thickness, b.y0 + b.thickness) + 1};
        // Lines ending at 50 and starting at 51 give a width of 2, which isMostlyBlack would pass
        // unseen; grown to 4, the ink is really counted.
        if (r.width() <= 3) {
            const int grow = (5 - r.width()) / 2;
            r.left -= grow, r.right += grow;
        }
        return page::clipToPage(r, m.runs());
    };
    if (p.x1 < q.x0) {
        if (!isMostlyBlack(columnsBetween(p, q), m)) return false;
    } else if (q.x1 < p.x0) {
        if (!isMostlyBlack(columnsBetween(q, p), m)) return false;
    }
    // The slopes are merged while q still has its own ends, before the lines below widen it.
    q.mergeSlope(p);
    if (p.x0 < q.x0) q.x0 = p.x0, q.y0 = p.y0;
    if (p.x1 > q.x1) q.x1 = p.x1, q.y1 = p.y1;
    q.thickness = (q.thickness + p.thickness + 1) / 2;
    return true;
}

std::string dump(const BeamRecord& beam) {
    const BeamLine& l = beam.line;
    std::string s = "beam (" + std::to_string(l.x0) + "," + std::to_string(l.y0) + ")-(" + std::to_string(l.x1) + "," +
                    std::to_string(l.y1) + ") t " + std::to_string(l.thickness) + " stems";
    for (int i = 0; i < beam.stemCount; ++i) {
        const StemRef& r = beam.stems[std::size_t(i)];
        s += " " + std::to_string(r.stave) + ":" + std::to_string(r.stem) + (r.side ? "b" : "t");
    }
    return s + "\n";
}

}  // namespace recognition::notes
