// What leaves the two ends of a stem: the beam lines fitted when the stem is made, the stacked
// strokes traced at each end, and the gap search that cuts a stem where it is interrupted.
#include <algorithm>
#include <cmath>

#include "recognition/common/loc_exc.h"
#include "recognition/notes/stem_record.h"
#include "recognition/page/run_primitives.h"

namespace recognition::notes {

using page::kBlackRun;
using page::nextColumnRun;
using page::nextRowRun;
using common::CLocExc;
using common::LocExcKind;

namespace {

// Traces both sides from y towards yBody and joins them into `slot`.
bool traceBothSides(StemRecord& s, int y, int yBody, int xL, int xR, BeamLine& slot, StaveMetrics& m) {
    BeamLine right, left;
    right.trace(s.stemBox.right, y, xR, yBody, m);
    left.trace(s.stemBox.left, y, xL, yBody, m);
    if (!right.valid && !left.valid) return false;
    return slot.combineSides(left, right);
}

// Row y is white across the whole stem.
bool whiteAcross(int y, const Rect& stem, const page::PageRuns& runs) {
    int s = stem.left, e = 0;
    return nextRowRun(s, e, y, runs) != kBlackRun && s <= stem.left && e >= stem.right;
}

}  // namespace

bool StemRecord::fitEndBeamLines(StaveMetrics& m) {
    const int top = stemBox.top, bottom = stemBox.bottom;
    const int q = 3 * (bottom - top) / 4;
    const int xR = std::min(m.pageWidth(), stemBox.right + m.sideHead.mean);
    const int xL = std::max(0, stemBox.left - m.sideHead.mean);
    const int yLow = std::min(m.pageHeight() - 1, bottom);
    const int yTop = std::max(0, top);
    bool topLine = traceBothSides(*this, yTop, yTop + q, xL, xR, beamLines[0], m);
    if (!topLine) {
        int gs = -1, ge = -1;
        if (findStemGap(1, top, bottom, gs, ge, m) && ge - top > 3 && ge - top < (bottom - top) / 3) {
            if (traceBothSides(*this, ge, ge + q, xL, xR, beamLines[0], m)) {
                stemBox.top = ge;
                topLine = true;
            }
        }
    }
    bool bottomLine = traceBothSides(*this, yLow, yLow - q, xL, xR, beamLines[1], m);
    if (!bottomLine) {
        int gs = -1, ge = -1;
        if (findStemGap(1, bottom, top, gs, ge, m) && bottom - ge > 3 && bottom - ge < (bottom - top) / 3) {
            if (traceBothSides(*this, ge, ge - q, xL, xR, beamLines[1], m)) {
                stemBox.bottom = ge;
                bottomLine = true;
            }
        }
    }
    if (!topLine && !bottomLine) return false;
    for (BeamLine& b : beamLines) {
        if (!b.valid) continue;
        if (b.x1 < b.x0) std::swap(b.x0, b.x1), std::swap(b.y0, b.y1);
        if (b.thickness < 0) {
            b.y0 = std::max(0, b.y0 + b.thickness);
            b.y1 = std::max(0, b.y1 + b.thickness);
            b.thickness = -b.thickness;
        }
    }
    return true;
}

bool StemRecord::findStemGap(int mode, int yFrom, int yTo, int& gapStart, int& gapEnd, const StaveMetrics& m) const {
    if (std::abs(yTo - yFrom) < 2) return false;
    const page::PageRuns& runs = m.runs();
    const int step = yTo > yFrom ? 1 : -1;
    const int middle = (stemBox.left + 1 + stemBox.right) / 2;
    for (int pass = 1; pass <= (mode == 0 ? 2 : 1); ++pass) {
        int gapRows = 0, first = -1;
        bool seenSolid = false;
        for (int y = yFrom + step; y != yTo; y += step) {
            if (y < 0 || y >= runs.height) break;
            int s = stemBox.left, e = 0;
            const bool black = nextRowRun(s, e, y, runs) == kBlackRun;
            bool gap;
            if (pass == 1) gap = !black && s <= stemBox.left && e >= stemBox.right;
            else gap = black ? e < middle : e > middle;
            if (gap) {
                if (gapRows == 0) first = y;
                ++gapRows;
                continue;
            }
            if (seenSolid && gapRows >= 2) {
                gapStart = first;
                gapEnd = y - step;
                return true;
            }
            seenSolid = true;
            gapRows = 0;
        }
    }
    gapStart = gapEnd = -1;
    return false;
}

int StemRecord::traceStrokeRun(int x0, int y0, int d, double slope, int step, const StaveMetrics& m) const {
    const page::PageRuns& runs = m.runs();
    int x = x0;
    while (x > 0 && x < runs.width - 1) {
        int y = y0 + int((x - x0) * slope + 0.5);
        int e = 0;
        if (nextColumnRun(x, y, e, runs) != kBlackRun || e - y < (3 * d + 2) / 4) break;
        x += step;
    }
    return std::abs(x - x0);
}

bool StemRecord::traceEndStrokes(int e, StaveMetrics& m) {
    StemEnd& E = ends[std::size_t(e)];
    if (!E.hasStrokes()) return false;
    const page::PageRuns& runs = m.runs();
    E.leftCount = std::min(E.leftCount, 1);
    E.rightCount = std::min(E.rightCount, 1);
    const int staveHeight = m.staveHeight, s = m.spacing(), sideHeadWidth = m.sideHead.mean;
    // Place the stem end on the last white row across the stem.
    const int reach = (staveHeight + 4) / 8;
    for (int k = 0; k < reach; ++k) {
        const int y = e == 0 ? stemBox.top + k : stemBox.bottom - 1 - k;
        if (y >= 0 && y < runs.height && whiteAcross(y, stemBox, runs)) E.firstY = y;
    }
    const int t = E.stride;
    if (t == 0) return E.rightCount > 0;
    const int l = std::min((staveHeight + 3) / 6, s);
    const int sideLimit[2] = {std::max(0, stemBox.left - l - 2), std::min(stemBox.right + l + 2, runs.width - 1)};
    const int beamRun = (3 * sideHeadWidth + 1) / 2;
    const int xc = (stemBox.left + stemBox.right) / 2;
    int previous = E.firstY + t;
    int probe = previous + t;
    bool active[2] = {E.leftCount > 0, E.rightCount > 0};
    for (int guard = 0; guard < 8; ++guard) {
        if (e == 0 ? probe >= stemBox.bottom - s : probe <= stemBox.top + s) break;
        for (int side = 0; side < 2; ++side) {
            if (!active[side]) continue;
            active[side] = false;
            const int xa = side == 0 ? stemBox.left : stemBox.right;
            int yNear = previous, yFar = probe, yOut = 0;
            if (!findParallelBand(yNear, yFar, yOut, xa, sideLimit[side], E.slope, m)) continue;
            int& count = side == 0 ? E.leftCount : E.rightCount;
            int& last = side == 0 ? E.lastYLeft : E.lastYRight;
            // Only what lies beyond the stroke before and off the stave lines can be one more
            // stroke: a stave line touching a beam otherwise counts as a second beam.
            const int from = t > 0 ? std::max(std::min(yNear, yOut), last + 1) : std::min(yNear, yOut);
            const int to = t > 0 ? std::max(yNear, yOut) : std::min(std::max(yNear, yOut), last - 1);
            if (to < from || rowsOffStaveLines(from, to, xc, m) < (std::abs(t) + 2) / 4) continue;
            // The head fills the last spacing of the stem: a band reaching into it is the head
            // (with the stave line over it), not one more beam.
            if (e == 0 ? std::max(yNear, yOut) > stemBox.bottom - s : std::min(yNear, yOut) < stemBox.top + s) continue;
            const int expected = count < 2 ? last + (t + 1) / 2 : last + (last - count * t - E.firstY) / (count - 1);
            bool counts = std::abs(yNear - expected) <= (3 * std::abs(t) + 3) / 5 &&
                          std::abs(yOut - yNear - t) <= (4 * std::abs(t) + 3) / 5;
            if (!counts) {
                const int dir = side == 0 ? -1 : 1;
                counts = traceStrokeRun(xa, (yNear + yOut) / 2, std::abs(t), E.slope, dir, m) >= beamRun;
            }
            if (counts) {
                ++count;
                active[side] = true;
                // The last y is a stroke's far edge (as the attached beam's is), so the next
                // search starts beyond this stroke and the expected gap stays the stack's gap.
                last = yOut;
            }
        }
        if (active[0] && active[1]) previous = (E.lastYLeft + E.lastYRight) / 2;
        else if (active[0]) previous = E.lastYLeft;
        else if (active[1]) previous = E.lastYRight;
        else break;
        previous += t > 0 ? 2 : -2;
        probe = previous + t;
    }
    return active[1];
}

bool StemRecord::attachBeamEnd(int a, int b, int c, int d, double slope, int e) {
    StemEnd& E = ends[std::size_t(e)];
    const int stemEnd = e == 0 ? stemBox.top : stemBox.bottom;
    int first = e == 0 ? a : a + d;
    if (std::abs(first - stemEnd) <= (2 * d + 2) / 3) first = (first + stemEnd) / 2;
    const int D = (3 * d + 1) / 2;
    const int left = b <= stemBox.left - D ? 1 : 0;
    const int right = c >= stemBox.right + D ? 1 : 0;
    if (left == 0 && right == 0) return false;
    E.firstY = first;
    E.slope = slope;
    E.stride = e == 0 ? d : -d;
    E.lastYLeft = E.lastYRight = E.firstY + E.stride;
    E.leftCount = left;
    E.rightCount = right;
    if (e == 0) stemBox.top = a;
    else stemBox.bottom = a + d;
    return true;
}

bool StemRecord::hasInkForOneMoreBeam(int e, const StaveMetrics& m) const {
    const StemEnd& E = ends[std::size_t(e)];
    if (!E.hasStrokes() || E.stride == 0) return false;
    const page::PageRuns& runs = m.runs();
    const int t = E.stride, thick = std::abs(t), dir = t > 0 ? 1 : -1, s = m.spacing();
    // A partial beam is about a head wide: two thirds of one beside the stem must carry it.
    const int width = std::max(2, 2 * m.sideHead.mean / 3);
    const int xc = (stemBox.left + stemBox.right) / 2;
    for (int side = 0; side < 2; ++side) {
        const int count = side == 0 ? E.leftCount : E.rightCount;
        if (count == 0) continue;
        const int last = side == 0 ? E.lastYLeft : E.lastYRight;
        // Where the next stroke's near edge lies: half a stroke beyond the last, or one gap of the
        // stack beyond it.
        const int expected = count < 2 ? last + (t + 1) / 2 : last + (last - count * t - E.firstY) / (count - 1);
        const int xa = side == 0 ? stemBox.left - 1 : stemBox.right;
        const int step = side == 0 ? -1 : 1;
        // The print shifts the stroke by up to a third of its thickness either way.
        for (const int shift : {0, -thick / 3, thick / 3}) {
            const int near = expected + dir * shift;
            const int from = std::min(near, near + t - dir), to = std::max(near, near + t - dir);
            // The head fills the stem's last spacing: a band there is no beam.
            if (e == 0 ? to > stemBox.bottom - s : from < stemBox.top + s) continue;
            const int offLines = rowsOffStaveLines(from, to, xc, m);
            if (offLines < (thick + 2) / 4) continue;
            int full = 0;
            for (int k = 0; k < width; ++k) {
                const int x = xa + step * k;
                const int dy = int(std::lround(step * k * E.slope));
                int black = 0;
                for (int y = from + dy; y <= to + dy; ++y)
                    if (page::columnRunAt(x, y, runs).black) ++black;
                // Stave-line rows are black whether a beam is there or not.
                if (black - (to - from + 1 - offLines) >= (3 * offLines + 3) / 4) ++full;
            }
            if (4 * full >= 3 * width) return true;
        }
    }
    return false;
}

bool StemRecord::getEndStrokeRange(int e, int side, int& x, int& yFrom, int& yTo) const {
    const StemEnd& E = ends[std::size_t(e)];
    if ((side == 0 ? E.leftCount : E.rightCount) == 0) return false;
    x = side == 0 ? stemBox.left : stemBox.right;
    const int last = side == 0 ? E.lastYLeft : E.lastYRight;
    yFrom = std::min(E.firstY, last);
    yTo = std::max(E.firstY, last);
    return true;
}

BeamLine& StemRecord::getBeamLine(int n) {
    if (n < 0 || n > 1 || !beamLines[std::size_t(n)].valid) throw CLocExc(LocExcKind::NotRecognizedBeam);
    return beamLines[std::size_t(n)];
}

}  // namespace recognition::notes
