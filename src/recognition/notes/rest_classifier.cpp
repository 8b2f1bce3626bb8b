#include "recognition/notes/rest_classifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>

#include "recognition/page/run_primitives.h"

namespace recognition::notes {

namespace {

using Run = page::RunSpan;
using page::columnRunAt;
using page::rowRunAt;

// The features of one test with their intervals.
struct Feature {
    double value;
    double lo, hi, centre;
};

// A feature's interval and centre, in the feature's unit.
struct Reference {
    double lo, hi, centre;
};

Feature feature(double value, const Reference& r) { return {value, r.lo, r.hi, r.centre}; }

double scoreOf(std::span<const Feature> features) {
    double sum = 0;
    for (const Feature& f : features) sum += fuzzyTerm(f.value, f.lo, f.hi, f.centre);
    return features.empty() ? 0 : sum / double(features.size());
}

}  // namespace

double fuzzyTerm(double f, double lo, double hi, double centre) {
    return (f > lo && f < hi) ? 1.0 - std::fabs(f - centre) : 0.0;
}

std::string restName(int code) {
    switch (code) {
    case kWholeRest: return "whole";
    case kHalfRest: return "half";
    case kQuarterRest: return "quarter";
    case kEighthRest: return "eighth";
    case kSixteenthRest: return "sixteenth";
    case kThirtySecondRest: return "thirty-second";
    default: return "none";
    }
}

RestClassifier::RestClassifier(const page::StaveSystemList& staves, const page::PageRuns& runs)
    : m_staves(staves), m_runs(runs) {}

bool RestClassifier::setStave(const Rect& box, int stave) {
    if (stave < 0 || stave > kMaxRecognisedStave || stave >= m_staves.count()) return false;
    m_stave = m_staves[stave];
    m_staveIndex = stave;
    if (m_stave.spacing <= 0 || m_stave.pointCount <= 0) return false;
    // Without the bar-line measure a column across the five lines holds about five line widths.
    const int peak = m_stave.columnPeak > 0 ? m_stave.columnPeak : 5 * std::max(1, m_stave.spacing / 8);
    m_boxHeight = box.height();
    m_boxWidth = box.width();
    m_unitFifth = peak / 5;
    m_maxExtent = peak + 4 * m_stave.spacing;
    return true;
}

std::array<int, 5> RestClassifier::linesAt(int x) const { return page::getStaveLinesAtX(m_stave, x).y; }

double RestClassifier::nearestLineDistance(int y, const std::array<int, 5>& lines) const {
    double best = m_maxExtent;
    for (int l : lines) best = std::min(best, double(std::abs(y - l)));
    return best;
}

std::vector<int> RestClassifier::rowCountsOf(const Rect& r) const {
    std::vector<int> c = page::rowCounts(page::clipToPage(r, m_runs), m_runs);
    c.resize(std::size_t(std::max(0, r.height())), 0);
    return c;
}

std::vector<int> RestClassifier::columnCountsOf(const Rect& r) const {
    std::vector<int> c = page::columnCounts(page::clipToPage(r, m_runs), m_runs);
    c.resize(std::size_t(std::max(0, r.width())), 0);
    return c;
}

bool RestClassifier::isColumnWhite(int x, int y0, int y1) const {
    if (y0 >= y1) return false;
    const Run r = columnRunAt(x, y0, m_runs);
    return !r.black && r.end >= y1;
}

// ---- block rests -------------------------------------------------------------------------------

namespace {

// What makes a box a whole or half rest: a solid block hanging from a line or sitting on one.
struct BlockLimits {
    // Staff spaces: a box taller than this holds no block.
    int maxHeight = 5;
    // Ratio of the box height: the block goes on to the right while the black run down its
    // middle row's column is longer than this (a block's columns are full).
    double fullColumn = 0.85;
    // Staff spaces: off the stave lines, a ledger line is looked for this far above and below
    // the box's top and bottom rows.
    double ledgerReach = 0.2;
    // Staff spaces: a ledger line is at most this thick (the rows that stick out of a block).
    double ledgerThickness = 0.4;
    // Staff spaces: at most this many ragged rows (less than half black) are dropped from the
    // top or bottom, about a line's thickness (a crossing line's step or a speck, not the block).
    double raggedEdgeRows = 0.2;
    // Staff spaces: the height, width and fill (ratio of black pixels) of a block; the score is
    // their mean fuzzy term.
    Reference height{0.44, 0.91, 0.65};
    Reference width{0.923, 1.96, 1.5};
    Reference fill{0.89, 1.01, 1.0};
    // Ratio of the best score, 1: accepted above this; at or below it, with every feature inside
    // its interval, the block nearly fits.
    double accept = 0.85;
};
constexpr BlockLimits kBlock;

}  // namespace

bool RestClassifier::testBlockRest(Rect& box, bool& hangs) {
    m_blockScore = 0;
    hangs = false;
    const int s = sp();
    if (box.height() <= 0 || box.width() <= 0 || box.height() > kBlock.maxHeight * s) return false;
    trimLedgerLine(box);
    trimRaggedEdgeRows(box);
    int h = box.height(), w = box.width();
    if (h <= 0 || w <= 0) return false;
    const std::array<int, 5> y = linesAt((box.left + box.right) / 2);
    const int m = (box.top + box.bottom) / 2;
    const int t = (m_unitFifth + 2) / 4;
    bool hang = -t < m - y[1] && m - y[1] < s / 2;
    bool sit = -t < y[2] - m && y[2] - m < s / 2;
    // The block goes on to the right while the column through its middle row stays nearly full.
    while (box.right < m_runs.width) {
        const Run c = columnRunAt(box.right, m, m_runs);
        if (!c.black || c.length() <= kBlock.fullColumn * h) break;
        ++box.right;
    }
    w = box.width();
    if (!hang && !sit) {
        // Away from the stave lines: a ledger line across the top (hanging) or the bottom (sitting).
        for (int k = int(-kBlock.ledgerReach * s); k < kBlock.ledgerReach * s; ++k) {
            const Run top = rowRunAt(box.left, box.top - k, m_runs);
            if (top.black && top.start <= box.left && top.length() > w + s / 2) hang = true;
            const Run bottom = rowRunAt(box.left, box.bottom - 1 + k, m_runs);
            if (bottom.black && bottom.start <= box.left && bottom.length() > w + s / 2) sit = true;
        }
        if (hang && sit) return false;
    }
    const std::vector<int> rows = rowCountsOf(box);
    long black = 0;
    for (int c : rows) black += c;
    const double hf = double(h) / s, wf = double(w) / s, fill = double(black) / (double(w) * h);
    const Feature f[] = {feature(hf, kBlock.height), feature(wf, kBlock.width), feature(fill, kBlock.fill)};
    m_blockScore = scoreOf(f);
    hangs = hang;
    const bool inside = std::all_of(std::begin(f), std::end(f), [](const Feature& x) { return x.value > x.lo && x.value < x.hi; });
    m_blockNearlyFits = (hang || sit) && inside && m_blockScore <= kBlock.accept;
    return m_blockScore > kBlock.accept && (hang || sit);
}

// A block rest on a ledger line is cut with the line, which sticks out on both sides: the line's
// rows at the top or bottom of the box are dropped and the box narrowed to the block, so the block
// is measured alone and the line, now just outside it, tells that it hangs or sits.
void RestClassifier::trimLedgerLine(Rect& box) const {
    const int s = sp();
    const std::vector<int> rows = rowCountsOf(box);
    const int n = int(rows.size());
    if (n < 3) return;
    const int block = rows[std::size_t(n / 2)];
    const int maxLine = std::max(2, int(kBlock.ledgerThickness * s));
    auto isLine = [&](int i) { return rows[std::size_t(i)] >= block + s / 2; };
    int top = 0, bottom = n;
    while (top < n && top < maxLine && isLine(top)) ++top;
    while (bottom > top && n - bottom < maxLine && isLine(bottom - 1)) --bottom;
    if ((top > 0 && top == maxLine) || (bottom < n && n - bottom == maxLine)) return;  // thicker than a line
    if ((top == 0 && bottom == n) || bottom - top < 2) return;
    const Rect core{box.left, box.top + top, box.right, box.top + bottom};
    const std::vector<int> cols = columnCountsOf(core);
    int l = 0, r = int(cols.size());
    while (l < r && 2 * cols[std::size_t(l)] < core.height()) ++l;
    while (r > l && 2 * cols[std::size_t(r - 1)] < core.height()) --r;
    if (r - l < 2) return;
    box = {core.left + l, core.top, core.left + r, core.bottom};
}

// A block is a solid rectangle: rows at its top or bottom that are less than half black are the
// step of a stave line crossing a slightly turned page, or a speck touching it, and would thin
// its fill. Up to a line's thickness is dropped on either side, and only when every row left is
// nearly full (a sloping beam's edge rows are ragged too, but so are its rows where it crosses
// a line).
void RestClassifier::trimRaggedEdgeRows(Rect& box) const {
    const std::vector<int> rows = rowCountsOf(box);
    const int n = int(rows.size()), w = box.width();
    const int most = std::max(1, int(kBlock.raggedEdgeRows * sp()));
    auto ragged = [&](int i) { return 2 * rows[std::size_t(i)] < w; };
    int top = 0, bottom = n;
    while (top < most && top < n && ragged(top)) ++top;
    while (n - bottom < most && bottom > top && ragged(bottom - 1)) --bottom;
    if (bottom - top < 2 || (top == 0 && bottom == n)) return;
    for (int i = top; i < bottom; ++i)
        if (4 * rows[std::size_t(i)] < 3 * w) return;
    box.top += top;
    box.bottom -= n - bottom;
}

// A ledger line at `ly` (the first one above or below the stave) within five spacings of the box:
// a short row run whose ends are no thicker than a line (its middle may cross a head).
bool RestClassifier::ledgerLineNear(const Rect& box, int ly) const {
    const double s = sp();
    const int reach = int(5 * s), tol = int(0.3 * s), thin = std::max(2, int(0.4 * s));
    const int x0 = std::max(0, box.left - reach), x1 = std::min(m_runs.width, box.right + reach);
    for (int y = std::max(0, ly - tol); y <= ly + tol && y < m_runs.height; ++y)
        for (int x = x0; x < x1;) {
            const Run r = rowRunAt(x, y, m_runs);
            x = std::max(r.end, x + 1);
            if (!r.black || r.length() < 1.2 * s || r.length() > 4 * s) continue;
            if (columnRunAt(r.start, y, m_runs).length() <= thin || columnRunAt(r.end - 1, y, m_runs).length() <= thin)
                return true;
        }
    return false;
}

// ---- box preparation ---------------------------------------------------------------------------

// Ratio of a span: a row at a stave line black over this much of the span is the line.
constexpr double kLineRowShare = 0.85;

void RestClassifier::trimRowsAtLines(Rect& box, int x0, int x1) const {
    if (box.isEmpty() || x0 >= x1) return;
    const std::array<int, 5> lines = linesAt((x0 + x1) / 2);
    const double nearLine = 0.3 * sp();
    // A row is white or black over a span when the run at the span's start reaches its end: one
    // lookup answers both. A scanned line shows pinholes of a pixel or two: a row at a line that is
    // black over nearly all of the span is that line still.
    auto holedLine = [&](int y) {
        return nearestLineDistance(y, lines) <= nearLine &&
               rowCountsOf({x0, y, x1, y + 1}).front() >= kLineRowShare * (x1 - x0);
    };
    auto removable = [&](int y) {
        const Run r = rowRunAt(x0, y, m_runs);
        if (r.end >= x1) return !r.black || nearestLineDistance(y, lines) <= nearLine;
        return holedLine(y);
    };
    auto plain = [&](int y) {  // white or black over the whole box width
        return rowRunAt(box.left, y, m_runs).end >= box.right;
    };
    while (box.bottom > box.top) {
        const int y = box.bottom - 1;
        if (removable(y)) {
            --box.bottom;
            continue;
        }
        if (y - 1 >= box.top && plain(y - 1) && removable(y - 1)) {
            box.bottom -= 2;
            continue;
        }
        break;
    }
    while (box.top < box.bottom) {
        const int y = box.top;
        if (removable(y)) {
            ++box.top;
            continue;
        }
        if (y + 1 < box.bottom && plain(y + 1) && removable(y + 1)) {
            box.top += 2;
            continue;
        }
        break;
    }
    if (box.isEmpty()) return;
    auto partial = [&](int y) {
        return y >= 0 && y < m_runs.height && rowRunAt(x0, y, m_runs).end < x1 && !holedLine(y);
    };
    while (box.bottom - box.top < m_maxExtent && partial(box.bottom)) ++box.bottom;
    while (box.bottom - box.top < m_maxExtent && partial(box.top - 1)) --box.top;
}

int RestClassifier::lineRowsBetween(int x0, int x1, int y0, int y1) const {
    if (x0 >= x1 || y0 >= y1) return 0;
    const std::array<int, 5> lines = linesAt((x0 + x1) / 2);
    const std::vector<int> rows = rowCountsOf({x0, y0, x1, y1});
    int n = 0;
    for (int y = y0; y < y1; ++y)
        if (nearestLineDistance(y, lines) <= 0.3 * sp() && rows[std::size_t(y - y0)] >= kLineRowShare * (x1 - x0)) ++n;
    return n;
}

void RestClassifier::growToWhiteColumns(Rect& box, int y0, int y1) const {
    if (y0 >= y1) return;
    const int origin = box.left;
    while (box.right < std::min(m_runs.width, origin + m_maxExtent) && !isColumnWhite(box.right, y0, y1)) ++box.right;
    int x = box.left;
    while (x > std::max(0, origin - m_maxExtent) && !isColumnWhite(x - 1, y0, y1)) --x;
    box.left = x;
}

void RestClassifier::growBetweenLines(Rect& box) {
    trimRowsAtLines(box, box.left, box.right);
    if (box.isEmpty()) return;
    const std::array<int, 5> y = linesAt((box.left + box.right) / 2);
    const int c = int(0.3 * sp());
    if (box.bottom > y[0] - c && box.top < y[4] + c) {
        if (box.top < y[0]) growToWhiteColumns(box, box.top, y[0] - c);
        for (int i = 0; i < 4; ++i)
            growToWhiteColumns(box, std::max(box.top, y[i] + c), std::min(box.bottom, y[i + 1] - c));
        if (box.bottom > y[4]) growToWhiteColumns(box, y[4] + c, box.bottom);
    } else {
        growToWhiteColumns(box, box.top, box.bottom);
    }
}

void RestClassifier::trimEmptyColumns(Rect& box) {
    if (box.isEmpty()) return;
    const std::array<int, 5> lines = linesAt((box.left + box.right) / 2);
    const double c = 0.35 * sp();
    // Rows of the box far from every stave line, counted from its top: a run lies wholly near a
    // line when its rows hold none of them. Every column asks, so the rows are judged once.
    std::vector<int> farBefore(std::size_t(box.height()) + 1, 0);
    for (int y = box.top; y < box.bottom; ++y)
        farBefore[std::size_t(y - box.top) + 1] = farBefore[std::size_t(y - box.top)] + (nearestLineDistance(y, lines) > c ? 1 : 0);
    auto onLine = [&](const Run& r, int end) {
        const int from = std::max(r.start, box.top);
        return from >= end || farBefore[std::size_t(end - box.top)] == farBefore[std::size_t(from - box.top)];
    };
    // The lines' own thickness: the thinnest run across a line in the box's columns (as trimmed
    // when a column first holds only line runs) and a few beside them, where only the line is
    // black. Such a run lies wholly in the box's rows, so it is the run at one of the lines inside
    // them. A column asks only whether the line is at most some length: the walk stops at the first
    // run that short and goes on from there when asked for less; most columns of a rest never ask.
    std::array<int, 5> inside{};
    int insideCount = 0;
    for (const int ly : lines)
        if (ly >= box.top && ly < box.bottom) inside[std::size_t(insideCount++)] = ly;
    const int beside = std::max(2, int(0.15 * sp()));
    int walkX = -1, walkEnd = 0, walkLine = 0;
    int lineThickness = std::numeric_limits<int>::max();
    auto fixWalk = [&] {
        if (walkX >= 0) return;
        walkX = std::max(0, box.left - beside);
        walkEnd = insideCount > 0 ? std::min(m_runs.width, box.right + beside) : walkX;
    };
    auto lineAtMost = [&](int length) {
        while (lineThickness > length && walkX < walkEnd) {
            const Run r = columnRunAt(walkX, inside[std::size_t(walkLine)], m_runs);
            if (r.black && r.start >= box.top && r.end <= box.bottom && onLine(r, r.end))
                lineThickness = std::min(lineThickness, r.length());
            if (++walkLine == insideCount) ++walkX, walkLine = 0;
        }
        return lineThickness <= length;
    };
    // A part of the rest lying on a line (a rest set a step higher or lower for its voice) makes
    // the run crossing it thicker than the line by more than a speck.
    const int thicker = std::max(2, int(0.15 * sp()));
    auto inked = [&](int x) {
        for (int y = box.top; y < box.bottom;) {
            const Run r = columnRunAt(x, y, m_runs);
            const int end = std::min(r.end, box.bottom);
            if (r.black) {
                // A run that only crosses a stave line is the line, unless it reaches well beyond it.
                if (!onLine(r, end) || r.length() > 10) return true;
                fixWalk();
                if (r.length() - thicker >= 1 && lineAtMost(r.length() - thicker)) return true;
            }
            y = std::max(end, y + 1);
        }
        return false;
    };
    while (box.left < box.right && !inked(box.left)) ++box.left;
    while (box.right > box.left && !inked(box.right - 1)) --box.right;
}

// ---- shared measurements -----------------------------------------------------------------------

bool RestClassifier::hasJaggedProfile(const Rect& box) const {
    const std::vector<int> cols = columnCountsOf(box);
    const int s = sp();
    const int maxStep = s < 20 ? s : int(0.75 * s);
    const int rise = int(0.3 * s);
    int rises = 0;
    bool risen = false;
    for (std::size_t i = 1; i < cols.size(); ++i) {
        const int d = cols[i] - cols[i - 1];
        if (std::abs(d) > maxStep) return true;
        if (d > rise && !risen) {
            ++rises;
            risen = true;
        } else if (d < -rise) {
            risen = false;
        }
    }
    return rises > 1;
}

double RestClassifier::widthFeature(const Rect& box) const {
    const double w = double(box.width()) / sp() * 0.8928571428571428;
    return w > 1 ? 1 / w : w;
}

double RestClassifier::measureColumnFullness(const Rect& box) const {
    const std::vector<int> cols = columnCountsOf(box);
    if (cols.empty()) return 0;
    int full = 0;
    for (int c : cols)
        if (c >= box.height()) ++full;
    return 1.0 - double(full) / double(cols.size());
}

double RestClassifier::measureRowFullness(const Rect& box) const {
    const std::vector<int> rows = rowCountsOf(box);
    if (rows.empty()) return 0;
    const std::array<int, 5> lines = linesAt((box.left + box.right) / 2);
    int full = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] >= box.width() && nearestLineDistance(box.top + int(i), lines) >= 0.3 * sp()) ++full;
    return 1.0 - double(full) / double(rows.size());
}

// ---- quarter rest ------------------------------------------------------------------------------

double RestClassifier::measureStraightEdge(const Rect& box) const {
    const double s = sp();
    const int h = box.height();
    const int xc = (box.left + box.right) / 2;
    // The longest stretch of rows whose run keeps one edge in place.
    double longest = 0;
    const double tol = std::max(1.0, 0.05 * s);
    int refStart = -1, refEnd = -1, stretchTop = box.top + 1, prevMid = xc;
    auto close = [&](int y) {
        const int len = y - stretchTop;
        if (y > box.top + h / 2) longest = std::max(longest, double(len));
    };
    for (int y = box.top + 1; y < box.bottom; ++y) {
        Run r = rowRunAt(prevMid, y, m_runs);
        if (!r.black) {
            r = rowRunAt(box.left, y, m_runs);
            if (!r.black) r = rowRunAt(r.end, y, m_runs);
        }
        if (!r.black || r.start < box.left || r.end > box.right) continue;
        prevMid = (r.start + r.end) / 2;
        if (refStart < 0) {
            if (r.length() <= 0.3 * s) refStart = r.start, refEnd = r.end, stretchTop = y;
            continue;
        }
        const bool leftStays = std::abs(r.start - refStart) <= tol, rightStays = std::abs(r.end - refEnd) <= tol;
        if (!leftStays && !rightStays) {
            close(y);
            refStart = r.start, refEnd = r.end, stretchTop = y;
        }
    }
    if (refStart >= 0) longest = std::max(longest, double(box.bottom - stretchTop));
    return longest / s;
}

RestClassifier::QuarterBands RestClassifier::measureQuarterBands(const Rect& box) const {
    const double s = sp();
    const int xc = (box.left + box.right) / 2;
    // Where the lower, middle and upper parts of the zigzag are widest.
    QuarterBands q;
    const Rect lower{box.left, box.top + int(1.5 * s), box.right, box.bottom};
    if (lower.isEmpty()) return q;
    const std::vector<int> lr = rowCountsOf(lower);
    int k = -1, best = -1;
    for (int i = int(lr.size()) - 1; i >= 0; --i) {
        const Run r = rowRunAt(xc, lower.top + i, m_runs);
        if (r.length() >= 1.3 * s && r.black) continue;
        if (lr[std::size_t(i)] > best) best = lr[std::size_t(i)], k = i;
    }
    if (k < 0) return q;
    q.lowerPos = (lower.height() - k) / (2 * s);
    q.lowerCount = best / s;
    const int kRow = lower.top + k;
    const Rect mid{box.left, std::max(box.top, kRow - int(s)), box.right, kRow};
    const std::vector<int> mr = rowCountsOf(mid);
    int mi = 0;
    for (std::size_t i = 0; i < mr.size(); ++i)
        if (mr[i] > mr[std::size_t(mi)]) mi = int(i);
    if (!mr.empty()) q.midPos = mi / (2 * s), q.midCount = mr[std::size_t(mi)] / s;
    const Rect upper{box.left, box.top + int(0.3 * s), box.right, mid.top};
    if (upper.isEmpty()) return q;
    const std::vector<int> ur = rowCountsOf(upper);
    int ui = -1, ub = -1;
    for (int i = int(ur.size()) - 1; i >= 0; --i) {
        Run r = rowRunAt(box.left, upper.top + i, m_runs);
        if (!r.black) r = rowRunAt(r.end, upper.top + i, m_runs);
        if (r.black && r.start < box.right && r.length() >= 1.3 * s) continue;
        if (ur[std::size_t(i)] > ub) ub = ur[std::size_t(i)], ui = i;
    }
    if (ui >= 0) q.upperPos = (upper.height() - ui) / (2 * s), q.upperCount = ub / s;
    return q;
}

RestClassifier::ColumnPeaks RestClassifier::measureColumnPeaks(const Rect& box) const {
    const double s = sp();
    const std::vector<int> cols = columnCountsOf(box);
    int M = 0, last = 0;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i] > M) M = cols[i];
        if (cols[i] == M) last = int(i);
    }
    return {last / s, M / (2 * s)};
}

namespace {

// Interval and centre of each quarter-test feature, in the order measureQuarter lists the values
// (the index a refused candidate records as the feature it missed); the straight edge has a
// centre only. s is the stave's line spacing.
//   height          box height in 2.55 s: a quarter rest stands about two and a half spaces
//   width           box width in 1.12 s, folded at 1 (widthFeature): about a space wide
//   row fullness    1 - the share of rows off the lines that are black across the box: the zigzag
//                   fills hardly a row across
//   column fullness 1 - the share of columns black from top to bottom: nor many columns down
//   peak position   s from the box's left to the last of its tallest columns (the zigzag's tallest
//                   column lies left of its middle)
//   peak height     that column's black count, in 2 s
//   lower position  2 s from the box's bottom up to the widest row of the lower turn (below 1.5 s)
//   lower count     that row's black count, in s
//   middle position 2 s from the top of the space above that row down to its widest row
//   middle count    that row's black count, in s
//   upper position  2 s from the bottom of the band above up to its widest row (the upper turn)
//   upper count     that row's black count, in s
//   straight edge   s: the longest stretch of rows, ending in the box's lower half, whose run keeps
//                   one end in place; the zigzag turns at every bend, a stem or an upright does not
struct QuarterReferences {
    std::array<Reference, 12> features;
    double straightEdge;
};

constexpr QuarterReferences kQuarterReference{
    {{
        {0.79, 1.432, 1.16},    // height
        {0.526, 1.006, 0.91},   // width
        {0.923, 1.01, 0.999},   // row fullness
        {0.69, 1.01, 0.98},     // column fullness
        {0.133, 0.843, 0.429},  // peak position
        {0.699, 1.725, 1.274},  // peak height
        {0.022, 0.615, 0.374},  // lower position
        {0.601, 1.288, 1.001},  // lower count
        {-0.01, 0.43, 0.24},    // middle position
        {-0.01, 0.724, 0.271},  // middle count
        {0.01, 0.524, 0.313},   // upper position
        {0.305, 1.14, 0.725},   // upper count
    }},
    0.2};  // straight edge

// The quarter rest of the engraving font the program draws with, at its place in the stave: its
// zigzag is wider in the middle, so the one-space band above the lower turn holds a stave line
// (midCount about 1.05 against at most 0.724) and its top reaches the box's top (upperPos). The
// centres are the glyph's mean over spacings of 12 to 30 pixels; each interval keeps the width the
// reference above gives it around its centre.
constexpr QuarterReferences kEngravedQuarterReference{
    {{
        {0.747, 1.389, 1.117},   // height
        {0.556, 1.036, 0.94},    // width
        {0.924, 1.011, 1.0},     // row fullness
        {0.71, 1.03, 1.0},       // column fullness
        {0.241, 0.951, 0.537},   // peak position
        {0.402, 1.428, 0.977},   // peak height
        {0.017, 0.61, 0.369},    // lower position
        {0.498, 1.185, 0.898},   // lower count
        {-0.024, 0.416, 0.226},  // middle position
        {0.771, 1.505, 1.052},   // middle count
        {-0.268, 0.246, 0.035},  // upper position
        {0.29, 1.125, 0.71},     // upper count
    }},
    0.467};  // straight edge

// What the quarter test's score must reach (ratios of the best score, 1).
struct QuarterAcceptance {
    // Accepted above this.
    double accept = 0.835;
    // From this up to the acceptance line the result is a middle one: measured again on the box as
    // the scanner cut it, and, when it stays short, kept as a candidate outside the stave.
    double remeasure = 0.7;
};
constexpr QuarterAcceptance kQuarterAcceptance;

}  // namespace

bool RestClassifier::measureQuarter(const Rect& box, QuarterMeasure& m) const {
    const double s = sp();
    const int h = box.height(), w = box.width();
    m = {};
    if (h <= 0 || w <= 0) return false;
    const double straightEdge = measureStraightEdge(box);
    if (straightEdge > 1) return false;
    const QuarterBands q = measureQuarterBands(box);
    const ColumnPeaks peaks = measureColumnPeaks(box);
    const double values[] = {h / (2.55 * s),     widthFeature(box), measureRowFullness(box), measureColumnFullness(box),
                             peaks.position,     peaks.height,      q.lowerPos,              q.lowerCount,
                             q.midPos,           q.midCount,        q.upperPos,              q.upperCount};
    // The better of the two references decides. The font's own describes one glyph crossed by the
    // stave's lines: it counts only for a box whose middle lies in the stave and that falls inside
    // every one of its intervals (a letter of the lyrics scores high on the features it shares).
    const std::array<int, 5> lines = linesAt((box.left + box.right) / 2);
    const int middle = (box.top + box.bottom) / 2;
    const bool inStave = middle >= lines[0] && middle <= lines[4];
    bool first = true;
    for (const QuarterReferences* ref : {&kQuarterReference, &kEngravedQuarterReference}) {
        if (ref == &kEngravedQuarterReference && !inStave) break;
        QuarterMeasure r;
        double sum = 0;
        for (std::size_t i = 0; i < std::size(values); ++i) {
            const Reference& f = ref->features[i];
            const double t = fuzzyTerm(values[i], f.lo, f.hi, f.centre);
            if (t <= 0) ++r.misses, r.missed = int(i);
            sum += t;
        }
        sum += 1.0 - std::fabs(straightEdge - ref->straightEdge);
        r.score = sum / 13.0;
        if (r.misses == 1) r.withoutMiss = sum / 12.0;
        if (first || (r.misses == 0 && r.score > m.score)) m = r;
        first = false;
    }
    return true;
}

void RestClassifier::recordQuarter(const Rect& box, const QuarterMeasure& m, bool accepted) {
    if (m_tag < 0) return;
    record({box, kQuarterRest, m_staveIndex, m_tag, m.misses == 1 ? m.missed : -1, double(sp()), accepted,
            int(100 * (accepted ? m.score : m.withoutMiss))});
}

void RestClassifier::record(const RestCandidate& c) {
    if (m_tag < 0) return;
    // A box measured again (the scanner may hand over the same ink twice) keeps one record.
    for (RestCandidate& o : m_quarters)
        if (o.stave == c.stave && !o.box.intersected(c.box).isEmpty()) {
            if (c.accepted && !o.accepted) o = c;
            return;
        }
    m_quarters.push_back(c);
}

std::vector<RestCandidate> RestClassifier::confirmedRestVariants() const {
    std::vector<RestCandidate> out;
    for (const RestCandidate& c : m_quarters) {
        if (c.accepted) continue;
        // One glyph of one font drawn at one size: the scanner's cut varies by a pixel or two.
        const double tol = std::max(2.0, 0.2 * c.spacing);
        const bool confirmed = std::any_of(m_quarters.begin(), m_quarters.end(), [&](const RestCandidate& o) {
            if (&o == &c || o.code != c.code || (!o.accepted && (c.sizeOnly || o.sizeOnly || o.missed != c.missed)))
                return false;
            if (std::abs(o.spacing - c.spacing) > tol / 2) return false;
            return std::abs(o.box.height() - c.box.height()) <= tol && std::abs(o.box.width() - c.box.width()) <= tol;
        });
        if (confirmed) out.push_back(c);
    }
    return out;
}

bool RestClassifier::testQuarterRest(Rect& box, const Rect& unprepared) {
    const double s = sp();
    Rect b = box;
    // A line or beam across the top of the box is not part of the rest.
    auto crossed = [&](int y) {
        const Run r = rowRunAt(b.left, y, m_runs);
        return r.black && r.start <= b.left && r.end > b.right;
    };
    while (b.top < b.bottom && (crossed(b.top) || crossed(b.top + 1) || crossed(b.top + 2))) ++b.top;
    if (b.height() <= 0 || hasJaggedProfile(b)) return false;
    const std::vector<int> rows = rowCountsOf(b);
    const int empty = int(std::count(rows.begin(), rows.end(), 0));
    if (empty > 0 && empty > 0.05 * double(rows.size())) return false;
    for (int i = int(rows.size()) - 1; i >= 0; --i)
        if (rows[std::size_t(i)] < b.width() / 2.0) {
            b.bottom = b.top + i + 1;
            break;
        }
    // Short runs stacked on short runs belong to the rest even where they stick out of the box.
    {
        int prevMid = (b.left + b.right) / 2;
        bool prevShort = false;
        const int l = b.left, r = b.right;
        for (int y = b.bottom - 1; y > b.top; --y) {
            const Run run = rowRunAt(std::clamp(prevMid, l, r - 1), y, m_runs);
            if (!run.black) {
                prevShort = false;
                continue;
            }
            const bool isShort = run.length() < 2 * s;
            const Run above = rowRunAt(std::clamp((run.start + run.end) / 2, l, r - 1), y - 1, m_runs);
            if (isShort && prevShort && above.black && above.length() < 2 * s) {
                b.left = std::min(b.left, run.start);
                b.right = std::max(b.right, run.end);
            }
            prevShort = isShort;
            prevMid = (run.start + run.end) / 2;
        }
    }
    QuarterMeasure first;
    if (!measureQuarter(b, first)) return false;
    QuarterMeasure decided = first;
    // A middle result is measured once more on the box as the scanner cut it.
    if (first.score < kQuarterAcceptance.accept && first.score >= kQuarterAcceptance.remeasure &&
        !measureQuarter(unprepared, decided))
        decided = {};
    const bool accepted = decided.score > kQuarterAcceptance.accept;
    const bool variant = !accepted && first.misses == 1 && first.withoutMiss > kQuarterAcceptance.accept;
    const std::array<int, 5> y = linesAt((b.left + b.right) / 2);
    const int middle = (b.top + b.bottom) / 2;
    const bool outside =
        !accepted && !variant && first.score >= kQuarterAcceptance.remeasure && (middle > y[4] || middle < y[0]);
    if (!accepted && !variant && !outside) return false;
    if (b.top >= y[4] || y[0] >= b.bottom) {
        const int cut = int(0.1 * s);
        const std::vector<int> inner = rowCountsOf({b.left, b.top + cut, b.right, b.bottom - cut});
        if (std::count(inner.begin(), inner.end(), 0) > 0) return false;
    }
    if (outside) {
        if (m_tag >= 0)
            record({b, kQuarterRest, m_staveIndex, m_tag, -1, double(sp()), false, int(100 * first.score), true});
        return false;
    }
    recordQuarter(b, accepted ? decided : first, accepted);
    if (!accepted) return false;
    m_lastScore = decided.score;
    box = b;
    return true;
}

// ---- flagged rests -----------------------------------------------------------------------------

namespace {

// How a flagged rest's box is cut and its stem and hooks are traced.
struct FlaggedLimits {
    // Ratio of the box width: a row blacker than this is a line; the rest ends at the lowest
    // window of three rows that are not.
    double lineRow = 0.85;
    // Rows: walking up from the bottom, each empty row cuts the eighth rest's box until this many
    // black rows follow one another (specks below the rest go with the empty rows).
    int solidRows = 4;
    // Ratio of the box height: thin rows at the top are cut off within this share of it; staff
    // spaces: a row is thin below this.
    double topShare = 0.2;
    double thinTopRow = 0.2;
    // Ratio of the box width: empty rows are counted over the box widened this much to the
    // right; ratio of the box height: this many empty rows split the box (two signs).
    double widenRight = 0.2;
    double emptyRows = 0.1;
    // Pixels: a stem's run may widen by a line's fifth and this from one row to the next, and
    // at least by minStemStep.
    int stemStepOverLine = 2;
    int minStemStep = 5;
    // Staff spaces: a foot run starting this far left of the box is no stem's.
    double footLeftReach = 0.3;
    // Ratio of the run below: a run of more than stemWideningFrom pixels that grows past this
    // ends the stem (a hook joins); after steadyRows rows, one of twice the mean width does.
    double stemWidening = 1.6;
    int stemWideningFrom = 4;
    int steadyRows = 5;
    // Staff spaces: a stem at least this long and under this wide is taken at once.
    double stemLength = 0.4;
    double stemWidth = 0.5;
    // Ratio of the box width: a hook's bottom rows white this far in from the left are the
    // stem's side, not the hook.
    double hookWhiteLeft = 0.15;
    // Staff spaces: the upper hook lies this far down from the box's top.
    double upperHookBand = 0.7;
    // Ratios of that band: the eighth rest's hook is seeded from this share of it down, to this
    // share of what is left above the band's bottom.
    double eighthSeedTop = 0.35;
    double eighthSeedBottom = 0.45;
    // Staff spaces: a lower hook's seed band is this high (and a row), one or two spaces below the
    // box's top.
    double hookSeedRows = 0.6;
    // Ratio of the wider hook: a sixteenth rest's two hooks differ in width by less than this.
    double hookWidthDifference = 0.5;
    // Staff spaces: a thirty-second rest's stem starts within this of its lowest hook.
    double stemToLowestHook = 0.3;
};
constexpr FlaggedLimits kFlagged;

// A hook's height and width (staff spaces) and fill (ratio of black pixels in its box).
struct HookReferences {
    Reference height, width, fill;
};

// A flagged rest's features in the order they are scored (the score is their mean fuzzy term): the
// box height in heightUnit staff spaces, the width feature (box width in 1.12 s, folded at 1), the
// column and row fullness (1 - the share of full columns, of full rows off the lines), each hook's
// from the top down, the stem's length and width (staff spaces); accepted at a score of accept
// (ratio of the best, 1). The rests differ in the number of hooks, one for each halving of the value.
struct FlaggedRestFeatures {
    int hooks = 1;
    // The lowest hook's last rows white at the box's left over 0.15 of its width are the stem
    // running on below it, not the hook.
    bool liftLowestHook = false;
    double heightUnit = 1;
    Reference height, width, columnFullness, rowFullness;
    HookReferences hook[3];  // from the top; the first `hooks` are scored
    Reference stemLength, stemWidth;
    double accept = 1;
};

// Indexed by the rest's code from kEighthRest.
constexpr FlaggedRestFeatures kFlaggedRests[] = {
    {
        .hooks = 1,
        .heightUnit = 1.7,
        .height = {0.84, 1.31, 1.034},
        .width = {0.57, 1.01, 0.926},
        .columnFullness = {0.93, 1.01, 1.0},
        .rowFullness = {0.86, 1.01, 1.0},
        .hook = {{{0.19, 1.83, 0.664}, {0.29, 0.93, 0.586}, {0.7, 1.01, 1.0}}},
        .stemLength = {0.39, 1.51, 1.0},
        .stemWidth = {-0.01, 0.456, 0.242},
        .accept = 0.87,
    },
    {
        .hooks = 2,
        .heightUnit = 2.55,
        // Up to 3.3 spacings: some engravers run the stem on a spacing and a half past the lower ball.
        .height = {0.83, 1.3, 1.098},
        .width = {0.64, 1.01, 0.882},
        .columnFullness = {0.99, 1.01, 1.0},
        .rowFullness = {0.79, 1.01, 1.0},
        .hook = {{{0.46, 0.851, 0.625}, {0.39, 0.81, 0.567}, {0.732, 1.01, 0.865}},
                 {{0.39, 0.82, 0.631}, {0.39, 0.973, 0.599}, {0.69, 1.01, 0.836}}},
        .stemLength = {0.89, 1.91, 1.611},
        .stemWidth = {0.08, 0.41, 0.21},
        .accept = 0.85,
    },
    {
        .hooks = 3,
        .liftLowestHook = true,
        .heightUnit = 3.4,
        .height = {0.99, 1.31, 1.15},
        .width = {0.49, 0.91, 0.882},
        .columnFullness = {0.99, 1.01, 1.0},
        .rowFullness = {0.99, 1.01, 1.0},
        .hook = {{{0.34, 0.76, 0.625}, {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865}},
                 {{0.34, 0.81, 0.625}, {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865}},
                 {{0.34, 0.76, 0.625}, {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865}}},
        // Past the lowest ball the stem runs on one spacing in one engraver's font, one and a half
        // in another's.
        .stemLength = {0.79, 1.6, 0.9},
        .stemWidth = {0.09, 0.41, 0.21},
        .accept = 0.88,
    },
};
static_assert(std::size(kFlaggedRests) == kThirtySecondRest - kEighthRest + 1);

}  // namespace

bool RestClassifier::prepareFlagged(Rect& box, bool eighth) const {
    const double s = sp();
    std::vector<int> rows = rowCountsOf(box);
    const int w = box.width();
    int n = int(rows.size());
    // The rest ends at the lowest window of three rows none of which is nearly full (a line).
    for (int i = n - 1; i >= 2; --i)
        if (rows[std::size_t(i)] <= kFlagged.lineRow * w && rows[std::size_t(i - 1)] <= kFlagged.lineRow * w &&
            rows[std::size_t(i - 2)] <= kFlagged.lineRow * w) {
            box.bottom = box.top + i + 1;
            break;
        }
    if (!eighth) return box.height() > 0;
    rows.resize(std::size_t(std::max(0, box.height())));
    n = int(rows.size());
    int solid = 0;
    for (int i = n - 1; i >= 0 && solid < kFlagged.solidRows; --i) {
        if (rows[std::size_t(i)] == 0) {
            box.bottom = box.top + i;
            solid = 0;
        } else {
            ++solid;
        }
    }
    const int h = box.height();
    if (h <= 0) return false;
    int top = 0;
    for (int i = 0; i < int(kFlagged.topShare * (h - 1)) && i < h; ++i)
        if (rows[std::size_t(i)] < kFlagged.thinTopRow * s) top = i;
    box.top += top;
    const std::vector<int> wide = rowCountsOf({box.left, box.top, box.right + int(kFlagged.widenRight * w), box.bottom});
    const int empty = int(std::count(wide.begin(), wide.end(), 0));
    if (empty > 0 && empty >= int(std::floor(kFlagged.emptyRows * box.height()))) return false;
    return !hasJaggedProfile(box);
}

RestClassifier::Stem RestClassifier::traceRestStem(const Rect& box) const {
    const double s = sp();
    const int g = std::max(m_unitFifth + kFlagged.stemStepOverLine, kFlagged.minStemStep);
    Stem best;
    const int h = box.height();
    for (int fy = box.bottom - 1; fy >= std::max(box.top, box.bottom - g); --fy) {
        for (int x = box.left; x < box.right;) {
            Run foot = rowRunAt(x, fy, m_runs);
            if (!foot.black) {
                x = std::max(foot.end, x + 1);
                continue;
            }
            x = std::max(foot.end, x + 1);
            if (foot.start <= box.left - kFlagged.footLeftReach * s) continue;
            // Follow the stem up through the middle of each run.
            Run prev = foot;
            int top = fy, rows = 1;
            long widthSum = foot.length();
            for (int y = fy - 1; y >= box.top; --y) {
                const int mid = (prev.start + prev.end) / 2;
                Run r = rowRunAt(mid, y, m_runs);
                if (!r.black) {
                    if (r.end < box.right) r = rowRunAt(r.end, y, m_runs);
                    if (!r.black) break;
                }
                const int pw = prev.length(), rw = r.length();
                const double meanW = double(widthSum) / rows;
                const bool unsteady = rw > pw + g || (pw > 1 && rw >= 2 * pw) ||
                                      (pw > kFlagged.stemWideningFrom && rw > kFlagged.stemWidening * pw) ||
                                      (rows > kFlagged.steadyRows && pw >= 2 * meanW);
                if (unsteady) {
                    if (r.end - box.right >= g) continue;  // a line running far beyond the box
                    break;
                }
                prev = r;
                top = y;
                ++rows;
                widthSum += rw;
            }
            Stem st;
            st.length = (box.bottom - top) / s;
            st.width = (double(widthSum) / rows) / s;
            const int meanW = int(std::ceil(double(widthSum) / rows));
            st.box = {foot.start, top, foot.start + meanW, box.bottom};
            if (st.length > kFlagged.stemLength && st.width < kFlagged.stemWidth) return st;
            if (best.box.isEmpty()) best = st;
        }
    }
    (void)h;
    return best;
}

RestHook RestClassifier::traceHook(const Rect& box, int seedTop, int seedBottom, bool growDown, bool liftBottom) const {
    RestHook hook;
    const double s = sp();
    const int half = box.left + std::max(1, box.width() / 2);
    Rect r{box.left, std::max(box.top, seedTop), half, std::min(box.bottom, seedBottom)};
    if (r.isEmpty()) return hook;
    if (!growDown) {
        trimRowsAtLines(r, r.left, r.right);
        r.bottom = std::min(r.bottom, box.bottom);
        r.top = std::max(r.top, box.top);
        if (liftBottom) {
            auto whiteAtLeft = [&](int y) {
                const Run run = rowRunAt(box.left, y, m_runs);
                return run.black ? 0 : run.end - box.left;
            };
            while (r.height() > 1 && whiteAtLeft(r.bottom - 1) >= kFlagged.hookWhiteLeft * box.width()) --r.bottom;
        }
        if (r.isEmpty()) return hook;
    } else {
        // The eighth rest's blob, grown from its middle: down while the run through the seed's
        // middle does not widen, up while it does not widen and stays black.
        const int xm = (r.left + r.right) / 2;
        auto widthAt = [&](int y) {
            const Run run = rowRunAt(xm, y, m_runs);
            return run.black ? std::min(run.end, r.right) - run.start : 0;
        };
        int prevW = widthAt(r.bottom - 1);
        for (int y = r.bottom; y < box.bottom && prevW > 0; ++y) {
            const int wdt = widthAt(y);
            if (wdt == 0 || wdt > prevW) break;
            prevW = wdt;
            r.bottom = y + 1;
        }
        prevW = widthAt(r.top);
        for (int y = r.top - 1; y >= box.top && prevW > 0; --y) {
            const int wdt = widthAt(y);
            if (wdt == 0 || wdt > prevW) break;
            prevW = wdt;
            r.top = y;
        }
    }
    // Left edge: the first column filled over half the hook's rows.
    const std::vector<int> cols = columnCountsOf({box.left, r.top, box.right, r.bottom});
    int left = -1;
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i] * 2 >= r.height()) {
            left = box.left + int(i);
            break;
        }
    if (left < 0) return hook;
    // Right edge: where the rows' runs from the left edge end.
    int right = left, prevEnd = -1;
    for (int y = r.top; y < r.bottom; ++y) {
        const Run run = rowRunAt(left, y, m_runs);
        if (!run.black) continue;
        const int end = std::min(run.end, box.right);
        if (prevEnd >= 0 && end > prevEnd + 2) break;
        right = std::max(right, end);
        prevEnd = end;
    }
    hook.box = {left, r.top, right, r.bottom};
    if (hook.box.isEmpty() || hook.box.height() > m_maxExtent / 2 || hook.box.width() > m_maxExtent / 2) {
        hook = RestHook{};
        return hook;
    }
    const std::vector<int> rows = rowCountsOf(hook.box);
    long black = 0;
    for (int c : rows) black += c;
    hook.height = hook.box.height() / s;
    hook.width = hook.box.width() / s;
    hook.fill = black > 0 ? double(black) / (double(hook.box.width()) * hook.box.height()) : 0;
    return hook;
}

RestClassifier::FlaggedHooks RestClassifier::findHooks(const Rect& box, int count, bool liftLowest) const {
    FlaggedHooks hooks{};
    const int t = box.top, m = int(t + kFlagged.upperHookBand * sp());
    if (count == 1) {
        // Searched in the upper part of the box from its left, grown from its middle.
        const int seedTop = t + int(kFlagged.eighthSeedTop * (m - t));
        hooks[0] = traceHook(box, seedTop, m - int(kFlagged.eighthSeedBottom * (m - seedTop)), true);
        return hooks;
    }
    hooks[0] = traceHook(box, t, m, false);
    for (int i = 1; i < count; ++i)
        hooks[std::size_t(i)] = hookBelow(box, i, hooks[std::size_t(i - 1)], liftLowest && i == count - 1);
    return hooks;
}

RestHook RestClassifier::hookBelow(const Rect& box, int spacingsDown, const RestHook& above, bool liftBottom) const {
    const int s = int(sp()), top = box.top + spacingsDown * s, rows = int(kFlagged.hookSeedRows * sp()) + 1;
    const RestHook hook = traceHook(box, top, top + rows, false, liftBottom);
    // The hook above reached into this seed: this hook lies one spacing further down.
    if (!hook.box.isEmpty() && hook.box.top == above.box.top)
        return traceHook(box, top + s, top + s + rows, false, liftBottom);
    return hook;
}

int RestClassifier::stemToHook(const Rect& box, const Stem& stem, const RestHook& hook) const {
    // The stem is traced up to the stave line it crosses below the hook, and a thick line hides
    // its top: the line's rows (across the rest's box) are no gap.
    const int gap = stem.box.top - hook.box.bottom;
    if (gap <= 0) return -gap;
    return gap - lineRowsBetween(box.left, box.right, hook.box.bottom, stem.box.top);
}

bool RestClassifier::stemCarriesHooks(const Rect& box, const Stem& stem, const FlaggedHooks& hooks, int count) const {
    const double s = sp();
    switch (count) {
    case 1: {
        // The stem starts under the hook, thinner than it and longer than the hook is high, and
        // the hook reaches over to it.
        const RestHook& hook = hooks[0];
        if (hook.box.isEmpty()) return false;
        if (stem.box.top - hook.box.bottom > s / 2) return false;
        if (stem.width >= hook.width || hook.height >= stem.length) return false;
        return hook.box.right + 2 >= stem.box.left;
    }
    case 2: {
        // Two hooks of one width, the upper one no further left (the stem slants down to the
        // left), the stem starting under the lower one, thinner than it and as long as it is high.
        const RestHook &upper = hooks[0], &lower = hooks[1];
        if (upper.box.isEmpty() || lower.box.isEmpty()) return false;
        if (std::fabs(upper.width - lower.width) >= kFlagged.hookWidthDifference * std::max(upper.width, lower.width))
            return false;
        if (upper.box.left < lower.box.left) return false;
        if (stemToHook(box, stem, lower) >= s / 2) return false;
        return stem.width < lower.width && stem.length >= lower.height;
    }
    default: {
        // The lowest hook is found and the stem starts right under it.
        const RestHook& lower = hooks[std::size_t(count - 1)];
        return !lower.box.isEmpty() && stemToHook(box, stem, lower) <= kFlagged.stemToLowestHook * s;
    }
    }
}

bool RestClassifier::testFlaggedRest(Rect& box, int code) {
    if (code < kEighthRest || code > kThirtySecondRest) return false;
    const FlaggedRestFeatures& k = kFlaggedRests[code - kEighthRest];
    const double s = sp();
    Rect b = box;
    if (!prepareFlagged(b, k.hooks == 1)) return false;
    const Stem stem = traceRestStem(b);
    if (stem.box.isEmpty()) return false;
    const FlaggedHooks hooks = findHooks(b, k.hooks, k.liftLowestHook);
    if (!stemCarriesHooks(b, stem, hooks, k.hooks)) return false;
    std::array<Feature, 4 + 3 * std::tuple_size_v<FlaggedHooks> + 2> f{};
    std::size_t n = 0;
    f[n++] = feature(b.height() / (k.heightUnit * s), k.height);
    f[n++] = feature(widthFeature(b), k.width);
    f[n++] = feature(measureColumnFullness(b), k.columnFullness);
    f[n++] = feature(measureRowFullness(b), k.rowFullness);
    for (int i = 0; i < k.hooks; ++i) {
        const RestHook& hook = hooks[std::size_t(i)];
        const HookReferences& ref = k.hook[i];
        f[n++] = feature(hook.height, ref.height);
        f[n++] = feature(hook.width, ref.width);
        f[n++] = feature(hook.fill, ref.fill);
    }
    f[n++] = feature(stem.length, k.stemLength);
    f[n++] = feature(stem.width, k.stemWidth);
    const double score = scoreOf(std::span(f.data(), n));
    if (score < k.accept) return false;
    m_lastScore = score;
    m_stem = stem.box;
    box = b;
    return true;
}

// ---- the classifier ----------------------------------------------------------------------------

int RestClassifier::classify(Rect& box, int stave, int& code, int& score) {
    code = kNoRest;
    score = 0;
    Rect c = page::clipToPage(box, m_runs);
    if (c.isEmpty() || !setStave(c, stave)) return 0;
    bool hangs = false;
    Rect block = c;
    m_blockNearlyFits = false;
    if (testBlockRest(block, hangs)) {
        code = hangs ? kWholeRest : kHalfRest;
        record({c, code, stave, m_tag, -1, double(sp()), true, int(100 * m_blockScore)});
        // Without the ledger line it was cut with (the dots are searched right of the block).
        if (block.height() < c.height()) box = block;
        return 1;
    }
    if (m_blockNearlyFits) record({c, hangs ? kWholeRest : kHalfRest, stave, m_tag, -1, double(sp()), false, int(100 * m_blockScore)});
    const Rect unprepared = c;
    growBetweenLines(c);
    growBetweenLines(c);
    trimEmptyColumns(c);
    c = page::clipToPage(c, m_runs);
    if (c.isEmpty() || !setStave(c, stave)) return 0;
    const double s = sp();
    const std::array<int, 5> y = linesAt((c.left + c.right) / 2);
    if (c.bottom < y[0] - 4 * s || c.top > y[4] + 4 * s) return 0;
    // A rest lies in or next to its stave. One more than a spacing out belongs to a voice whose
    // notes are out there too, on ledger lines; without one near it the shape is a digit or
    // letter of a title, a tempo mark or a lyric.
    if (c.bottom < y[0] - s && !ledgerLineNear(c, y[0] - sp())) return 0;
    if (c.top > y[4] + s && !ledgerLineNear(c, y[4] + sp())) return 0;
    if (c.height() >= m_maxExtent || c.height() <= s) return 0;
    if (c.width() >= m_maxExtent || c.width() <= s / 2) return 0;
    for (const int flagged : {kEighthRest, kSixteenthRest, kThirtySecondRest}) {
        Rect r = c;
        if (testFlaggedRest(r, flagged)) {
            code = flagged;
            score = int(100 * m_lastScore);
            box = r;
            return 1;
        }
    }
    Rect r = c;
    if (testQuarterRest(r, unprepared)) {
        code = kQuarterRest;
        score = int(100 * m_lastScore);
        box = r;
        return 1;
    }
    return 0;
}

}  // namespace recognition::notes
