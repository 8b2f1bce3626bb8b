/*
 * Takes black row runs longer than a head as seeds and offers them to the finders, which fill the
 * shared candidate lists. selectStave has to come first, because the scan, the line tests and the
 * finders read the current stave's lengths and geometry from the members it sets. localizeStaves
 * drives scanStaveWindow, which passes its seeds to traceSeed going down the window and again
 * going up. Closed curves are dropped and tuplet brackets completed after the last window, when
 * the candidates of the whole page can be compared.
 */
#include "recognition/signs/spanners/spanner_localizer.h"

#include <algorithm>
#include <cmath>

namespace recognition::signs::spanners {

namespace {

// Two opposite curves whose ends lie closer than this (pixels) close a loop: a letter, a whole
// note or an oval, not a tie.
constexpr double kClosedLoopPx = 10.0;

double distanceBetween(Point a, Point b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }

}  // namespace

SpannerLocalizer::SpannerLocalizer(PageLocalizer& localizer, const page::StaveSystemList& staves,
                                   const page::PageRuns& runs, SpannerOptions options)
    : m_localizer(localizer), m_staves(staves), m_runs(runs), m_options(options) {}

// Lengths missing from the stave's measures are derived from the staff space: with 21 pixels
// between lines the stave is 84 high, a beam 10 thick and a stroke 3. The order matters, since the
// height rests on the staff space and the fallback head width on the height. The metrics are a
// copy, so what is filled in here does not reach the localizer's stave.
void SpannerLocalizer::selectStave(int n) {
    StaveParams& p = m_localizer.getStave(n);
    m_metrics = p.metrics;
    m_geometry = n < m_staves.count() ? &m_staves[n] : m_metrics.geometry;
    m_metrics.geometry = m_geometry;
    m_current = n;
    m_staffSpace = m_geometry ? m_geometry->spacing : 0;
    m_staveHeight = m_metrics.staveHeight > 0 ? m_metrics.staveHeight : 4 * m_staffSpace;
    m_headWidth = m_metrics.head.mean > 0 ? m_metrics.head.mean : common::initialHeadWidth(m_staveHeight);
    // Without a beam on the stave its thickness is about half a line spacing.
    m_beamThickness = m_metrics.beam.mean > 0 ? m_metrics.beam.mean : std::max(2, m_staffSpace / 2);
    m_strokeWidth = m_metrics.strokeWidth > 0 ? m_metrics.strokeWidth : std::max(1, m_staffSpace / 7);
    m_pageWidth = m_runs.width;
    // A slope of exactly 0 counts as not measured and is taken from the ends of the top line: from
    // row 300 at x 100 to row 320 at x 2100 it is 0.01, so top(1100) gives 310.
    if (m_geometry && m_metrics.slope == 0 && m_geometry->pointCount >= 2 && m_geometry->rightX > m_geometry->leftX)
        m_metrics.slope = double(m_geometry->lastPoint().y[0] - m_geometry->firstPoint().y[0]) /
                          double(m_geometry->rightX - m_geometry->leftX);
}

int SpannerLocalizer::top(int x) const {
    if (!m_geometry || m_geometry->pointCount < 1) return 0;
    return m_geometry->firstPoint().y[0] + int((x - m_geometry->leftX) * m_metrics.slope);
}

bool SpannerLocalizer::onStaffLine(int x, int y) const {
    return m_geometry && onStaffLine(page::getStaveLinesAtX(*m_geometry, x), y);
}

bool SpannerLocalizer::onStaffLine(const page::LinesAtX& lines, int y) const {
    // Lines are a few rows thick; their centre is within this of any row they cover.
    const int half = std::max(1, m_staffSpace / 10);
    return std::any_of(lines.y.begin(), lines.y.end(), [&](int line) { return std::abs(line - y) <= half; });
}

// The current stave answers with the slope selectStave settled on, another one with the slope of
// its own end points. The index is not checked, so it must be one of m_staves.
int SpannerLocalizer::topOf(int stave, int x) const {
    if (stave == m_current) return top(x);
    const page::StaveGeometry& g = m_staves[stave];
    if (g.pointCount < 1) return 0;
    const double slope =
        g.pointCount >= 2 && g.rightX > g.leftX ? double(g.lastPoint().y[0] - g.firstPoint().y[0]) / (g.rightX - g.leftX) : 0;
    return g.firstPoint().y[0] + int((x - g.leftX) * slope);
}

int SpannerLocalizer::bottomOf(int stave, int x) const {
    if (stave == m_current) return bottom(x);
    const page::StaveGeometry& g = m_staves[stave];
    if (g.pointCount < 1) return 0;
    return topOf(stave, x) + (g.firstPoint().y[4] - g.firstPoint().y[0]);
}

// The inner max keeps the upper bound at 0 when there are no staves, as std::clamp needs bounds in
// order.
int SpannerLocalizer::clampStave(int n) const { return std::clamp(n, 0, std::max(0, m_staves.count() - 1)); }

void SpannerLocalizer::localizeStaves(page::StageTrace* trace) {
    const int count = m_staves.count();
    for (int n = 0; n < count && n < kMaxStaveSlots; ++n) {
        selectStave(n);
        if (!m_geometry || m_geometry->pointCount < 1) continue;
        const int left = m_geometry->leftX, right = m_geometry->rightX;
        const int t = top(left);
        // Neighbouring windows meet halfway: with the stave above ending at row 400 and this one
        // starting at 500, the window starts at 450. The first and last staves have no neighbour
        // on one side and reach out by stave heights instead.
        const int windowTop = n == 0 ? std::max(0, t - 2 * m_staveHeight) : (bottomOf(n - 1, left) + t) / 2;
        const int windowBottom =
            n == count - 1 ? std::min(m_runs.height, t + 3 * m_staveHeight)
                           : (topOf(n + 1, left) + t + m_staveHeight) / 2;
        scanStaveWindow(left, windowTop, right, windowBottom);
    }
    removeClosedCurves();
    if (m_options.triplets) {
        // Half brackets are completed before the beams are read, because only a complete bracket
        // keeps an overlapping one over a beamed group from being added.
        completeTupletBrackets();
        tupletsFromBeams();
    }
    if (trace) {
        trace->text("spanner candidates", dump(candidates));
        std::vector<page::TraceMark> marks;
        for (const SpannerCandidate& c : candidates.curves) {
            const std::uint32_t rgb = c.code == kTieCode ? 0x00A000 : c.code == kSlurCode ? 0x0060FF : 0xC000C0;
            if (c.isHairpin()) {
                marks.push_back({page::TraceMark::Shape::Line, c.lineA[0].x, c.lineA[0].y, c.lineA[1].x, c.lineA[1].y, rgb});
                marks.push_back({page::TraceMark::Shape::Line, c.lineB[0].x, c.lineB[0].y, c.lineB[1].x, c.lineB[1].y, rgb});
            } else {
                marks.push_back({page::TraceMark::Shape::Box, c.box.left, c.box.top, c.box.right + 1, c.box.bottom + 1, rgb});
            }
        }
        for (const TupletBracketCandidate& b : candidates.tuplets)
            marks.push_back({page::TraceMark::Shape::Box, b.box.left, b.box.top, b.box.right, b.box.bottom, 0xFF8000});
        for (const VoltaCandidate& v : candidates.voltas)
            marks.push_back({page::TraceMark::Shape::Box, v.box.left, v.box.top, v.box.right, v.box.bottom, 0x808000});
        trace->marks("spanner candidates", std::move(marks));
    }
}

void SpannerLocalizer::scanStaveWindow(int left, int top, int right, int bottom) {
    top = std::max(0, top);
    bottom = std::min(m_runs.height, bottom);
    left = std::max(0, left);
    right = std::min(m_runs.width, right);
    if (bottom <= top || right <= left) return;
    // Rows whose black count in the window is not above a head width cannot hold a seed; they are
    // never read.
    std::vector<int> profile(std::size_t(bottom - top), 0);
    page::horizontalProjection(Rect{left, top, right, bottom}, profile, m_runs);
    // The seeds of each row, kept from the way down for the way up: tracing reads the page and
    // changes none of it. seedsFrom[i] is where row top + i's seeds begin.
    std::vector<Rect> seeds;
    std::vector<std::size_t> seedsFrom(std::size_t(bottom - top) + 1, 0);
    for (int i = 0; i < bottom - top; ++i) {
        // Set before the row can be skipped, so a row without seeds gets an empty range: rows with
        // 2, 0 and 1 seeds give 0, 2, 2, 3.
        seedsFrom[std::size_t(i)] = seeds.size();
        if (profile[std::size_t(i)] <= m_headWidth) continue;
        const int y = top + i;
        for (int x = left; x < right;) {
            const page::RunSpan r = page::rowRunAt(x, y, m_runs);
            if (r.end <= x) break;
            if (r.black && r.length() > m_headWidth) {
                seeds.push_back({r.start, y, r.end, y});
                m_halfHead = m_headWidth / 2;
                traceSeed(seeds.back(), true);
            }
            x = r.end;
        }
    }
    // The closing entry lets the way up read seedsFrom[i + 1] for the last row too.
    seedsFrom[std::size_t(bottom - top)] = seeds.size();
    for (int i = bottom - top - 1; i >= 1; --i)
        for (std::size_t k = seedsFrom[std::size_t(i)]; k < seedsFrom[std::size_t(i) + 1]; ++k) {
            m_halfHead = m_headWidth / 2;
            traceSeed(seeds[k], false);
        }
}

// Returns false only for a seed passed over, on a staff line or on a stroke already taken; true
// says it was tried, not that anything was found. Needs a selected stave with geometry.
bool SpannerLocalizer::traceSeed(Rect seed, bool topDown) {
    const int row = seed.top;
    const int xm = (seed.left + seed.right) / 2;
    const page::LinesAtX lines = page::getStaveLinesAtX(*m_geometry, xm);
    const int onLine = (m_strokeWidth / 5 + 2) / 2;
    for (int y : lines.y)
        if (std::abs(y - row) <= onLine) return false;
    // Both directions bring the same runs, and a thick stroke gives one on several rows. A run
    // touching the seed box of a kept candidate is taken as the same stroke.
    for (const SpannerCandidate& c : candidates.curves)
        if (c.seed.top <= row && row <= c.seed.bottom && c.seed.left <= seed.right && seed.left <= c.seed.right)
            return false;
    // Brackets are looked for on the way down only, as the way up would offer the same seeds
    // again. A seed tried here still goes on to the hairpin and curve finders.
    if (topDown) {
        if (m_options.endings) findVolta(seed);
        if (m_options.triplets && (row < top(xm) || row > bottom(xm))) findTupletBracket(seed);
    }
    // The hairpin finders may change the box they are given, so each gets a fresh copy and
    // findCurve still sees the seed itself.
    Rect hairpin = seed;
    if (findCrescendo(hairpin)) return true;
    hairpin = seed;
    if (findDecrescendo(hairpin)) return true;
    findCurve(seed, topDown);
    return true;
}

void SpannerLocalizer::removeClosedCurves() {
    std::vector<SpannerCandidate>& v = candidates.curves;
    for (std::size_t i = 0; i < v.size();) {
        if (!v[i].isCurve()) {
            ++i;
            continue;
        }
        // A copy, since the erasures below shift the elements of the vector.
        const SpannerCandidate r = v[i];
        // A cup lying wholly above the first stave is dropped in any case, along with later caps
        // that sit above its seed row and between its ends.
        const bool stray = r.stave == 0 && r.shape == kCup && m_staves.count() > 0 && r.seed.bottom < topOf(0, r.seed.left);
        bool removedR = false;
        for (std::size_t j = i + 1; j < v.size();) {
            const SpannerCandidate& s = v[j];
            if (!s.isCurve() || s.shape == r.shape) {
                ++j;
                continue;
            }
            if (stray) {
                if (s.seed.bottom < r.seed.bottom && r.left.x < s.seed.left && s.seed.right < r.right.x) {
                    v.erase(v.begin() + std::ptrdiff_t(j));
                    continue;
                }
            } else if (distanceBetween(r.left, s.left) < kClosedLoopPx || distanceBetween(r.right, s.right) < kClosedLoopPx) {
                // One pair of near ends is enough: left ends 5 columns and 7 rows apart are 8.6
                // pixels from each other, so both curves go. The later one is erased first, which
                // keeps index i valid.
                v.erase(v.begin() + std::ptrdiff_t(j));
                v.erase(v.begin() + std::ptrdiff_t(i));
                removedR = true;
                break;
            }
            ++j;
        }
        if (removedR) continue;
        if (stray) {
            v.erase(v.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
}

}  // namespace recognition::signs::spanners
