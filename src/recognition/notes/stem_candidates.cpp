#include "recognition/notes/stem_candidates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/page/run_primitives.h"

namespace recognition::notes {

using page::kBlackRun;
using page::nextColumnRun;

namespace {

// What a column profile must show to hold a stem, against the stave's line spacing (pixels).
struct StemCandidateLimits {
    // Pixels: columns right of the rise through which a stroke is followed.
    int trackColumns = 4;
    // Staff spaces: a column count that rises by more than this marks a stroke's left edge.
    double rise = 0.4;
    // Staff spaces: a white gap longer than this ends a stroke (shorter ones are print breaks).
    double gap = 0.3;
    // Line thicknesses (a fifth of the column peak, and 2 pixels): a stroke at least this wide is
    // no stem; pixels: never less than minWidthLimit.
    double widthLimit = 1.3;
    int minWidthLimit = 6;
    // Ratio of the taller stroke's height: strokes whose tops and bottoms lie within this of each
    // other are one.
    double sameEnds = 0.2;
};
constexpr StemCandidateLimits kStemCandidates;

}  // namespace

void StemCandidateCollector::reset() {
    m_candidates.clear();
    m_above = m_geometry = m_below = nullptr;
}

void StemCandidateCollector::setStave(int stave) {
    if (stave != m_stave) {
        reset();
        m_stave = stave;
    }
}

void StemCandidateCollector::collect(const page::StaveGeometry* above, const page::StaveGeometry& stave,
                                     const page::StaveGeometry* below, const common::ZoneBands& bands, int columnPeak,
                                     const page::PageRuns& runs) {
    m_above = above, m_geometry = &stave, m_below = below, m_runs = &runs;
    m_track = kStemCandidates.trackColumns;
    m_spacing = stave.spacing;
    m_rise = int(kStemCandidates.rise * m_spacing);
    m_gap = int(kStemCandidates.gap * m_spacing);
    m_widthLimit =
        std::max(kStemCandidates.minWidthLimit, int(kStemCandidates.widthLimit * (columnPeak / page::kStaveLines + 2)));
    m_staveBand = bands.stave;
    for (const Rect* band : {&bands.above, &bands.stave, &bands.below}) scanBand(page::clipToPage(*band, runs));
}

int StemCandidateCollector::riseAt(int i, const std::vector<int>& p) const {
    const int n = m_lookAhead;
    if (i <= n && p[std::size_t(i)] > m_rise) return 1;
    for (int d = 1; d <= n; ++d)
        if (i + d < int(p.size()) && p[std::size_t(i + d)] - p[std::size_t(i)] > m_rise) return d;
    return 0;
}

bool StemCandidateCollector::findStrokeRun(int x, int y, int& top, int& bottom) const {
    const page::PageRuns& runs = *m_runs;
    int s = y, e = 0;
    if (nextColumnRun(x, s, e, runs) != kBlackRun) {
        if (e - s > m_gap) {
            top = s, bottom = e;
            return true;
        }
    }
    // Up: from run to run above while gaps stay within g.
    int cur = s;  // start of the current run (black or short gap)
    top = 2;
    while (cur > 0) {
        int ps = cur - 1, pe = 0;
        if (nextColumnRun(x, ps, pe, runs) != kBlackRun && pe - ps > m_gap) {
            top = pe;
            break;
        }
        cur = ps;
        if (cur <= 0) top = 2;
    }
    // Down from the top. The runs from the top to the end of y's run were all passed on the way up
    // (black, or gaps of at most the gap), so the walk goes on from there.
    int at = std::max(top, e);
    bottom = runs.height - 2;
    while (at < runs.height) {
        int ns = at, ne = 0;
        if (nextColumnRun(x, ns, ne, runs) != kBlackRun && ne - ns > m_gap) {
            bottom = ns;
            break;
        }
        if (ne <= at) break;
        at = ne;
    }
    if (bottom <= top) bottom = top + 1;
    return false;
}

bool StemCandidateCollector::trackStroke(Rect& s) const {
    int top = 0, bottom = 0;
    if (findStrokeRun(s.left, s.top, top, bottom)) return false;
    for (int c = 0; c <= m_track; ++c) {
        const int x = s.left + c;
        if (x >= m_runs->width) break;
        int t = 0, b = 0;
        if (!findStrokeRun(x, (top + bottom) / 2, t, b)) top = std::min(top, t), bottom = std::max(bottom, b);
    }
    s.top = top, s.bottom = bottom;
    return bottom - top > m_spacing;
}

bool StemCandidateCollector::findStrokeWidth(Rect& s) const {
    const page::PageRuns& runs = *m_runs;
    s.right = m_staveBand.right;
    const Rect r = page::clipToPage({s.left, s.top, s.right, s.bottom}, runs);
    if (r.isEmpty()) return false;
    // The column profile of S up to the band's end, taken column by column only as far as the
    // falling edge: the stroke ends within a few columns.
    std::vector<int> q;
    auto column = [&](int i) {
        while (int(q.size()) <= i)
            q.push_back(page::blackCountInSpan(r.top, r.bottom, page::columnRecordAt(r.left + int(q.size()), runs)));
        return q[std::size_t(i)];
    };
    const int n = m_lookAhead, width = r.width();
    for (int i = 0; i < width - n; ++i) {
        bool edge = false;
        for (int d = 1; d <= n; ++d)
            if (column(i + d) + m_rise <= column(i)) {
                s.right = s.left + i + d;
                edge = true;
                break;
            }
        if (edge) break;
    }
    while (s.left > 0) {
        int ys = s.top, ye = 0;
        if (nextColumnRun(s.left - 1, ys, ye, runs) != kBlackRun || ys > s.top || ye < s.bottom) break;
        --s.left;
    }
    return s.left < s.right && s.right - s.left < m_widthLimit;
}

bool StemCandidateCollector::isNearestStave(const Rect& s) const {
    if (!m_geometry) return false;
    const int x = (s.left + s.right) / 2;
    const page::LinesAtX l = page::getStaveLinesAtX(*m_geometry, x);
    const int y1 = l.y[0], y5 = l.y[4];
    int d;
    if (s.bottom < y1) d = y1 - s.bottom;
    else if (s.bottom <= y5) {
        if (s.top >= y1) return true;
        d = y1 - s.bottom;
    } else {
        d = s.top >= y1 ? s.top - y5 : std::min(y1 - s.top, s.bottom - y5);
    }
    int dAbove = 1000, dBelow = 1000;
    if (m_above) {
        const page::LinesAtX a = page::getStaveLinesAtX(*m_above, x);
        dAbove = a.y[0] < s.top ? s.top - a.y[4] : a.y[0] - s.top;
    }
    if (m_below) {
        const page::LinesAtX b = page::getStaveLinesAtX(*m_below, x);
        dBelow = s.bottom < b.y[4] ? b.y[0] - s.bottom : s.bottom - b.y[4];
    }
    return d <= std::min(dAbove, dBelow);
}

bool StemCandidateCollector::clipByKnownObjects(Rect& s) const {
    std::vector<Rect> obstacles = knownStrokes;
    Rect sign = s;
    if (signOverlap && signOverlap(sign)) obstacles.push_back(sign);
    for (const Rect& o : obstacles) {
        if (o.left <= s.left && s.right <= o.right && o.top <= s.top && s.bottom <= o.bottom) return false;
        const bool inX = (s.left >= o.left && s.left <= o.right) || (s.right >= o.left && s.right <= o.right);
        if (!inX) continue;
        if (s.bottom >= o.top && s.bottom <= o.bottom) {
            s.bottom = o.top;
            break;
        }
        if (s.top < o.top) {
            if (s.bottom <= o.bottom) continue;
            if (s.bottom - o.bottom < o.top - s.top) s.bottom = o.top;
            else s.top = o.bottom;
            break;
        }
        if (s.top > o.bottom) continue;
        s.top = o.bottom;
        break;
    }
    return s.bottom - s.top > m_spacing;
}

bool StemCandidateCollector::mergeCandidate(int i, const Rect& s) {
    Rect& c = m_candidates[std::size_t(i)];
    if (std::max(c.left, s.left) > std::min(c.right, s.right) || std::max(c.top, s.top) > std::min(c.bottom, s.bottom))
        return false;
    const double h = std::max(c.height(), s.height());
    if (h > 0 && std::abs(c.bottom - s.bottom) / h < kStemCandidates.sameEnds &&
        std::abs(c.top - s.top) / h < kStemCandidates.sameEnds) {
        const int oldLeft = c.left;
        c = c.united(s);
        if (c.left != oldLeft) {
            // Keep decreasing left x: move it behind the last candidate that sorts before it.
            const Rect moved = c;
            m_candidates.erase(m_candidates.begin() + i);
            int at = i;
            while (at < int(m_candidates.size()) &&
                   (m_candidates[std::size_t(at)].left > moved.left ||
                    (m_candidates[std::size_t(at)].left == moved.left && m_candidates[std::size_t(at)].top > moved.top)))
                ++at;
            insertAt(at, moved);
        }
        return true;
    }
    if (std::abs(c.left - s.left) < 2 && std::abs(c.right - s.right) < 2) {
        c.top = std::min(c.top, s.top);
        c.bottom = std::max(c.bottom, s.bottom);
        return true;
    }
    return false;
}

bool StemCandidateCollector::addCandidate(const Rect& s) {
    if (int(m_candidates.size()) > kMaxStemCandidates - 1) return false;
    if (m_candidates.empty()) {
        m_candidates.push_back(s);
        return true;
    }
    for (int i = int(m_candidates.size()) - 1; i >= 0; --i) {
        if (mergeCandidate(i, s)) return true;
        const Rect& c = m_candidates[std::size_t(i)];
        if (s.left < c.left || (s.left == c.left && s.top < c.top)) {
            insertAt(i + 1, s);
            return true;
        }
    }
    insertAt(0, s);
    return true;
}

void StemCandidateCollector::pruneContained() {
    auto inside = [](const Rect& a, const Rect& b) {
        return b.left <= a.left && a.right <= b.right && b.top <= a.top && a.bottom <= b.bottom;
    };
    for (int i = 0; i + 1 < int(m_candidates.size()); ++i) {
        if (inside(m_candidates[std::size_t(i)], m_candidates[std::size_t(i + 1)]))
            m_candidates.erase(m_candidates.begin() + i);
        else if (inside(m_candidates[std::size_t(i + 1)], m_candidates[std::size_t(i)]))
            m_candidates.erase(m_candidates.begin() + i + 1);
    }
}

bool StemCandidateCollector::scanBand(const Rect& band) {
    if (band.isEmpty()) return false;
    const page::PageRuns& runs = *m_runs;
    std::vector<int> p = page::columnCounts(band, runs);
    if (p.empty() || *std::max_element(p.begin(), p.end()) < m_rise) return false;
    for (int i = band.width() - m_lookAhead; i >= 0; --i) {
        const int a = riseAt(i, p);
        if (a == 0) continue;
        const int x = band.left + i + a;
        if (x >= runs.width) continue;
        for (int y = band.top; y < band.bottom;) {
            int top = 0, bottom = 0;
            if (findStrokeRun(x, y, top, bottom)) {
                y = std::max(bottom, y + 1);
                continue;
            }
            Rect S = {x, top, x, bottom};
            const Rect S0 = S;
            if (!trackStroke(S)) {
                y = S.bottom + 2;
                continue;
            }
            if (findStrokeWidth(S)) {
                if (isNearestStave(S)) {
                    Rect S1 = S;
                    if (clipByKnownObjects(S1)) addCandidate(S1);
                }
            } else {
                const int savedGap = m_gap;
                m_gap = 0;
                Rect T = S0;
                if (trackStroke(T) && findStrokeWidth(T) && isNearestStave(T) && clipByKnownObjects(T)) addCandidate(T);
                m_gap = savedGap;
            }
            y = std::max(S.bottom + 2, y + 1);
        }
    }
    return true;
}

std::string dump(const StemCandidateCollector& c) {
    std::string out;
    for (const Rect& r : c.candidates())
        out += "candidate " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + "\n";
    return out;
}

}  // namespace recognition::notes
