/*
 * Holds the measurements of one stave that later steps compare symbols with: head widths, beam
 * thickness, stroke width and slope. initStaveMetrics() sets the starting values, measuring
 * strokes on the page where the caller gives none, and the add methods then refine the means as
 * symbols are found. The geometry and run images are kept as pointers, so both must outlive the
 * metrics. Accessors that cannot work without them throw a CLocExc, while topLineAt() and
 * toStaffRect() fall back to zeros.
 */
#include "recognition/common/stave_metrics.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "recognition/common/loc_exc.h"
#include "recognition/page/run_primitives.h"

namespace recognition::common {

using page::getStaveLinesAtX;

const page::PageRuns& StaveMetrics::runs() const {
    if (!page) throw CLocExc(LocExcKind::BadStaveParams);
    return *page;
}

std::span<int> StaveMetrics::getTrBuf(int n) const {
    if (!trBuf) throw CLocExc(LocExcKind::BadStaveParamsTrBuf);
    return trBuf->get(n);
}

namespace {
int addToMean(RunningMean& m, int w) {
    m.count += 1;
    m.total += w;
    // Adding half the count rounds to nearest: a start of 10 and a new width of 11 give (21 + 1) /
    // 2 = 11.
    m.mean = (m.total + m.count / 2) / m.count;
    return m.mean;
}
}  // namespace

int StaveMetrics::addSideHeadWidth(int w) { return addToMean(sideHead, w); }
int StaveMetrics::addHeadWidth(int w) { return addToMean(head, w); }

int StaveMetrics::addBeamThickness(int t, int beams) {
    // Fewer beams weigh more: a single beam counts three times, a triple one once. From four beams
    // on nothing is recorded, and the value returned is the weight (0 or less), not a thickness.
    const int weight = 4 - beams;
    if (weight <= 0) return weight;
    beam.total += weight * t;
    beam.count += weight;
    beam.mean = (beam.total + beam.count / 2) / beam.count;
    return beam.mean;
}

// Drops the history; the given value counts as one sample of weight 1 in later means.
void StaveMetrics::setBeamThickness(int t) { beam = {t, 1, t}; }

Rect StaveMetrics::clampToPage(Rect r) const {
    // At least 1, so that the upper bound of each clamp never falls below 0, even on an empty
    // page.
    const int w = std::max(1, pageWidth()), h = std::max(1, pageHeight());
    r.left = std::clamp(r.left, 0, w - 1);
    r.right = std::clamp(r.right, 0, w - 1);
    r.top = std::clamp(r.top, 0, h - 1);
    r.bottom = std::clamp(r.bottom, 0, h - 1);
    return r;
}

Rect StaveMetrics::toStaffRect(const Rect& r, const Point* origin, int base) const {
    // An all-zero rectangle is passed through unshifted, so it still compares equal to Rect{}
    // afterwards.
    if (r == Rect{}) return r;
    // Without an origin, the left end of the top staff line is used; base is added to the rows
    // only.
    Point o = origin ? *origin : Point{geometry ? geometry->leftX : 0, geometry ? geometry->firstPoint().y[0] : 0};
    return {r.left - o.x, r.top + base - o.y, r.right - o.x, r.bottom + base - o.y};
}

Point StaveMetrics::firstLinePoint() const {
    if (!geometry || geometry->pointCount < 2) throw CLocExc(LocExcKind::BadStaveParamsCut);
    return {geometry->leftX, geometry->firstPoint().y[0]};
}

Point StaveMetrics::lastLinePoint() const {
    if (!geometry || geometry->pointCount < 2) throw CLocExc(LocExcKind::BadStaveParamsCut);
    return {geometry->rightX, geometry->lastPoint().y[0]};
}

int StaveMetrics::topLineAt(int x) const {
    if (!geometry || geometry->pointCount < 1) return 0;
    // Follows one straight line from the left end, not the sample points between, and also
    // extrapolates beyond the stave.
    return geometry->firstPoint().y[0] + int((x - geometry->leftX) * slope);
}

StaveMetrics scaledMetrics(const StaveMetrics& m, int percent) {
    StaveMetrics s = m;
    // Rounds to nearest: 7 at 50 percent is (350 + 50) / 100 = 4.
    auto scale = [percent](int v) { return (v * percent + 50) / 100; };
    s.staveHeight = scale(m.staveHeight);
    s.sideHead.mean = scale(m.sideHead.mean);
    s.head.mean = scale(m.head.mean);
    s.beam.mean = scale(m.beam.mean);
    // Scales multiply: 80 percent taken at 50 percent is recorded as 40.
    s.sizePercent = m.sizePercent * percent / 100;
    return s;
}

// About 9/32 of the height: h = 32 gives 1 + 8 = 9, where the function below gives 2 + 8 = 10. The
// mask keeps the result within one byte.
int initialSideHeadWidth(int h) { return (((h + 16) >> 5) + ((h + 2) >> 2)) & 0xFF; }
int initialHeadWidth(int h) { return (((h + 8) >> 4) + ((h + 2) >> 2)) & 0xFF; }

StaveStrokes measureStaveStrokes(const page::StaveGeometry& g, const page::PageRuns& runs) {
    StaveStrokes out;
    // At least 1, so both histograms have an entry past index 0 and the searches from begin() + 1
    // have something to find.
    const int v = std::max(1, g.spacing);
    std::vector<int> widths(std::size_t(v) + 1, 0), thick(std::size_t(v) + 1, 0);
    // Vertical strokes: short row runs through the middle of each space.
    const int left = std::max(0, g.leftX), right = std::min(runs.width, g.rightX);
    // Samples the stave at roughly 200 evenly spaced columns, or at every column when it is
    // narrower than 400 pixels.
    for (int x = left; x < right; x += std::max(1, (right - left) / 200)) {
        const page::LinesAtX lines = getStaveLinesAtX(g, x);
        for (int k = 0; k < 4; ++k) {
            const int y = (lines.y[std::size_t(k)] + lines.y[std::size_t(k + 1)]) / 2;
            int s = x, e = 0;
            // The limit of v / 2 rejects long runs such as beams and also keeps the index inside
            // the table.
            if (page::nextRowRun(s, e, y, runs) == page::kBlackRun && e - s <= v / 2 && s == x) ++widths[std::size_t(e - s)];
        }
        // Line thickness: the column run through each line.
        for (int k = 0; k < 5; ++k) {
            int s = lines.y[std::size_t(k)], e = 0;
            if (page::nextColumnRun(x, s, e, runs) == page::kBlackRun && e - s <= v / 2) ++thick[std::size_t(e - s)];
        }
    }
    // A stroke is counted at its first column only, so wide strokes are not over-counted.
    out.strokeWidth = int(std::max_element(widths.begin() + 1, widths.end()) - widths.begin());
    out.strokeVotes = widths[std::size_t(out.strokeWidth)];
    // With no votes at all, the width is guessed from the spacing: v = 20 gives 24 / 8 = 3.
    if (out.strokeVotes == 0) out.strokeWidth = std::max(2, (v + 4) / 8);
    out.lineThickness = int(std::max_element(thick.begin() + 1, thick.end()) - thick.begin());
    if (thick[std::size_t(out.lineThickness)] == 0) out.lineThickness = std::max(1, v / 10);
    out.columnPeak = 5 * out.lineThickness;
    return out;
}

void initStaveMetrics(StaveMetrics& m, const page::StaveGeometry& g, const page::PageRuns& runs, int w1, int w2,
                      bool heavyBeams, int strokeWidth, int columnPeak) {
    m.initialised = true;
    m.geometry = &g;
    m.page = &runs;
    const int n = g.pointCount;
    if (n > 0) {
        const page::SamplePoint& p = g.points[std::size_t(n / 2)];
        // The height is taken at the middle sample, between the outer lines; without samples it is
        // four times w1.
        m.staveHeight = p.y[4] - p.y[0];
    } else {
        m.staveHeight = 4 * w1;
    }
    // Measures only if a value is missing, and replaces only the missing one; a positive value
    // from the caller stands.
    if (strokeWidth <= 0 || columnPeak <= 0) {
        const StaveStrokes measured = n > 0 ? measureStaveStrokes(g, runs) : StaveStrokes{2, 10, 2};
        if (strokeWidth <= 0) strokeWidth = measured.strokeWidth;
        if (columnPeak <= 0) columnPeak = measured.columnPeak;
    }
    m.strokeWidth = strokeWidth;
    m.columnPeak = columnPeak;
    const int h = m.staveHeight, s = strokeWidth;
    // Averages a stroke-based and a height-based estimate, in integers throughout. For h = 40 and
    // s = 3: max(3, 4) * 3 + 2 = 14, over 5 is 2; 44 / 8 is 5; (2 + 5 + 2) / 2 = 4. Heavy beams
    // then make it 4 * 13 / 10 = 5.
    int t = ((std::max(s, (h + 5) / 10) * 3 + 2) / 5 + (h + 4) / 8 + 2) / 2;
    if (heavyBeams) t = t * 13 / 10;
    m.slope = 0;
    // Each mean starts with a count of 1, so the starting value weighs as much as one measured
    // head and fades as more are added.
    m.sideHead = {w1, 1, w1};
    m.head = {w2, 1, w2};
    m.beam = {t, 1, t};
    // Thrown only after the other fields are set, so a caller that catches it holds filled metrics
    // with a slope of 0.
    if (n < 2) throw CLocExc(LocExcKind::BadStaveParamsCut);
    const Point a = m.firstLinePoint(), b = m.lastLinePoint();
    // The slope stays 0 unless the ends differ in x, which avoids dividing by zero.
    if (a.x < b.x) m.slope = double(b.y - a.y) / double(b.x - a.x);
}

std::string dump(const StaveMetrics& m) {
    std::ostringstream out;
    out << "height " << m.staveHeight << " spacing " << m.spacing() << " stroke " << m.strokeWidth << " columnPeak "
        << m.columnPeak << " sideHead " << m.sideHead.mean << "/" << m.sideHead.count << " head " << m.head.mean << "/"
        << m.head.count << " beam " << m.beam.mean << "/" << m.beam.count << " slope " << m.slope << "\n";
    return out.str();
}

}  // namespace recognition::common
