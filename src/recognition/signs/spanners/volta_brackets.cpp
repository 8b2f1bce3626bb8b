// Volta brackets: a thin horizontal line above a stave, at least five heads long, with a hook
// hanging down at one end or both. The run-end extension here serves the tuplet brackets too.
#include <algorithm>
#include <cmath>

#include "recognition/signs/spanners/spanner_localizer.h"

namespace recognition::signs::spanners {

using page::RunSpan;

namespace {

// How far a thin bracket line's run ends are followed (volta and tuplet brackets).
struct RunEndLimits {
    // Stroke widths: a column of tallNumerator / tallDenominator stroke widths and tallExtra
    // pixels or more is no thin line any more (a hook, a digit or a note).
    int tallNumerator = 2;
    int tallDenominator = 5;
    int tallExtra = 2;
    // Pixels: a white gap shorter than this is bridged (print breaks a thin line); the left and
    // right walks were tuned apart and each keeps its own.
    int leftGap = 3;
    int rightGap = 5;
};
constexpr RunEndLimits kRunEnds;

// What makes a line above a stave a volta bracket, against the stave's lengths (pixels).
struct VoltaLimits {
    // Beam thicknesses: the line is thinner than this (thicker is a beam).
    double maxThickness = 0.9;
    // Head widths: the line is at least this long.
    int minLength = 5;
    // Staff spaces: a hook hangs at least this far down from the line.
    double hookLength = 1.5;
};
constexpr VoltaLimits kVolta;

}  // namespace

double SpannerLocalizer::meanLineThickness(int x0, int row, int x1) const {
    int sum = 0, count = 0;
    for (int x = x0; x < x1; ++x) {
        const RunSpan c = page::columnRunAt(x, row, m_runs);
        if (!c.black) continue;
        sum += std::min(c.length(), m_beamThickness);
        ++count;
    }
    return count ? double(sum) / count : 0.0;
}

void SpannerLocalizer::extendRunEnds(Rect& r, bool bridge, int* top) const {
    const int tall = (kRunEnds.tallNumerator * m_strokeWidth) / kRunEnds.tallDenominator + kRunEnds.tallExtra;
    int highest = r.top;
    // Left end.
    {
        int x = r.left, y = r.bottom;
        for (int guard = 0; guard < m_runs.width; ++guard) {
            const RunSpan c = page::columnRunAt(x, y, m_runs);
            if (!c.black || c.length() >= tall) break;
            int best = x, bestRow = y;
            for (int row = c.start; row < c.end; ++row) {
                const RunSpan h = page::rowRunAt(x, row, m_runs);
                if (h.black && h.start < best) {
                    best = h.start, bestRow = row;
                } else if (bridge) {
                    const int gapEnd = h.black ? h.start : h.end;
                    const RunSpan gap = h.black ? page::rowRunAt(h.start - 1, row, m_runs) : h;
                    if (!gap.black && gap.length() < kRunEnds.leftGap && gap.start > 0 && gapEnd <= x + 1) {
                        best = gap.start - 1, bestRow = row;
                    }
                }
            }
            if (best >= x) break;
            x = best, y = bestRow;
            highest = std::min(highest, y);
        }
        r.left = x;
    }
    // Right end (exclusive).
    {
        int x = r.right - 1, y = r.bottom;
        int bestEnd = r.right;
        for (int guard = 0; guard < m_runs.width; ++guard) {
            const RunSpan c = page::columnRunAt(x, y, m_runs);
            if (!c.black || c.length() >= tall) break;
            int best = x + 1, bestRow = y;
            for (int row = c.start; row < c.end; ++row) {
                const RunSpan h = page::rowRunAt(x, row, m_runs);
                if (h.black && h.end > best) {
                    best = h.end, bestRow = row;
                } else if (bridge) {
                    const RunSpan gap = h.black ? page::rowRunAt(h.end, row, m_runs) : h;
                    if (!gap.black && gap.length() < kRunEnds.rightGap && gap.end < m_runs.width) {
                        best = gap.end + 1, bestRow = row;
                    }
                }
            }
            if (best <= x + 1) break;
            bestEnd = best;
            x = best - 1, y = bestRow;
            highest = std::min(highest, y);
        }
        r.right = bestEnd;
    }
    if (top) *top = highest;
}

bool SpannerLocalizer::insideVolta(const Rect& r) const {
    // A stroke width of slack: the next row of a printed line may start or end a pixel further out.
    const int slack = m_strokeWidth;
    return std::any_of(candidates.voltas.begin(), candidates.voltas.end(), [&](const VoltaCandidate& v) {
        return r.left >= v.box.left - slack && r.right <= v.box.right + slack && r.top >= v.box.top &&
               r.bottom <= v.box.bottom;
    });
}

bool SpannerLocalizer::findVolta(const Rect& seed) {
    Rect s = seed;
    const int row = s.top;
    const int xm = (s.left + s.right) / 2;
    if (top(xm) - m_staffSpace <= row && row <= bottom(xm) + m_staffSpace) return false;
    int stave = m_current;
    if (row > bottom(s.left)) {
        if (m_current + 1 >= m_staves.count()) return false;
        stave = m_current + 1;
    }
    const int spacing = stave == m_current ? m_staffSpace : m_staves[stave].spacing;
    if (topOf(stave, xm) - spacing <= row && row <= bottomOf(stave, xm) + spacing) return false;
    if (meanLineThickness(s.left, row, s.right) >= kVolta.maxThickness * m_beamThickness) return false;
    int lineTop = row;
    extendRunEnds(s, true, &lineTop);
    if (row - lineTop > m_beamThickness) return false;
    if (stave > 0 && lineTop < bottomOf(stave - 1, s.left)) return false;
    if (s.right - s.left < kVolta.minLength * m_headWidth) return false;
    if (insideVolta({seed.left, row, seed.right, row})) return false;
    // A hook: the longest black column run hanging from the line near one end.
    auto hook = [&](int from, int to, int stepX) -> int {
        int best = 0;
        for (int x = from; stepX > 0 ? x < to : x > to; x += stepX) {
            RunSpan c = page::columnRunAt(x, row + 1, m_runs);
            if (!c.black) {
                if (c.end - row >= m_beamThickness) return -1;
                c = page::columnRunAt(x, c.end, m_runs);
                if (!c.black) continue;
            }
            best = std::max(best, c.end - std::max(row, c.start));
        }
        return best;
    };
    const int B = hook(s.left, s.left + m_headWidth / 2, 1);
    if (B < 0) return false;
    if (topOf(stave, s.left) < row + B) return false;
    const int J = hook(s.right - 1, s.right - 1 - m_headWidth / 2, -1);
    if (J < 0) return false;
    VoltaCandidate v;
    v.stave = stave;
    v.startHook = B >= kVolta.hookLength * m_staffSpace;
    v.endHook = J >= kVolta.hookLength * m_staffSpace;
    if (!v.startHook && !v.endHook) return false;
    v.box = {s.left, row, s.right, row + std::max(B, J)};
    // A line of a chord diagram above the system, with its hooks, is no volta.
    if (Rect diagram = v.box; m_localizer.matchGapStroke(diagram) && diagram.intersected(v.box) == v.box) return false;
    if (v.box.bottom > topOf(stave, s.left)) return false;
    candidates.voltas.push_back(v);
    return true;
}

}  // namespace recognition::signs::spanners
