// The finder of small filled convex blobs: augmentation dots, staccato dots, filled heads.
//
// Bands of rows dark enough are searched from the top; in each, candidates along the middle row are
// traced up and down while the rows stay blob-wide, trimmed of stems and lines passing through,
// and accepted when their outline rises and falls like a convex blob (few edges moving the wrong
// way).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/notes/stem_record.h"
#include "recognition/page/run_primitives.h"

namespace recognition::notes {

using page::kBlackRun;
using page::nextRowRun;

namespace {

// The ring a dot is looked at stands an eighth of a spacing out (at least two pixels: the blob's box
// may leave out its outermost column); a speck of noise may touch it at one pixel.
constexpr int kFreeRingSpacings = 8;
constexpr int kFreeRingPixels = 1;

// The black run of row y through x, or false.
bool rowRunAt(int x, int y, int& s, int& e, const page::PageRuns& runs) {
    if (y < 0 || y >= runs.height || x < 0 || x >= runs.width) return false;
    s = x;
    return nextRowRun(s, e, y, runs) == kBlackRun && e > s;
}

// Follows the blob from the middle row in one direction; returns the last row reached.
int traceVertical(int middle, int cx, int dir, int limit, int n, int m, const page::PageRuns& runs) {
    int left = cx, right = cx + 1, last = middle;
    for (int y = middle; dir < 0 ? y >= limit : y <= limit; y += dir) {
        if (y < 0 || y >= runs.height) break;
        bool found = false;
        for (int x = left; x < right || x == left;) {
            int s = 0, e = 0;
            if (rowRunAt(x, y, s, e, runs) && e - s > 2) {
                if (e - s >= n && e - s <= m) left = s, right = e;
                if (e - s > n / 2) {
                    found = true;
                    break;
                }
                x = e;
            } else {
                int gs = x, ge = 0;
                nextRowRun(gs, ge, y, runs);
                x = std::max(ge, x + 1);
            }
            if (x >= right) break;
        }
        if (!found) break;
        last = y;
    }
    return last;
}

}  // namespace

int findSolidBlock(const Rect& box, std::span<int> rowCounts, std::span<int> /*edges*/, int n, int m, int margin,
                   Rect& out, const page::PageRuns& runs) {
    const Rect b = page::clipToPage(box, runs);
    if (b.isEmpty() || n <= 0 || int(rowCounts.size()) < b.height()) return 0;
    page::horizontalProjection(b, rowCounts, runs);
    const int height = b.height();
    int y = 0;
    while (y < height) {
        if (rowCounts[std::size_t(y)] < n) {
            ++y;
            continue;
        }
        const int start = y;
        while (y < height && rowCounts[std::size_t(y)] >= n) ++y;
        const int end = y < height ? y : height - 1;
        if (end - start < n) continue;
        const int middle = b.top + start + (end - start) / 2;
        int previousFirst = -1;
        for (int x = b.left + n - 1; x < b.right - n;) {
            int s = 0, e = 0;
            if (!rowRunAt(x, middle, s, e, runs) || std::max(s, b.left) == previousFirst) {
                x += n;
                continue;
            }
            s = std::max(s, b.left), e = std::min(e, b.right);
            previousFirst = s;
            const int cx = s + (e - s) / 2;
            const int reach = b.bottom - b.top;
            const int top = traceVertical(middle, cx, -1, b.top - reach, n, m, runs);
            const int bottom = traceVertical(middle, cx, 1, std::min(b.bottom + reach, runs.height - 1), n, m, runs);
            // Trim stems and lines passing through cx.
            auto trim = [&](int from, int to, int dir, int& inner, int& outer) {
                int yy = from;
                bool skippedWhite = false;
                int rs = 0, re = 0;
                while (yy != to && !rowRunAt(cx, yy, rs, re, runs)) yy += dir, skippedWhite = true;
                while (yy != to && rowRunAt(cx, yy, rs, re, runs) && re - rs > m) yy += dir;
                inner = yy;
                outer = skippedWhite ? from : inner;
            };
            int innerTop, outerTop, innerBottom, outerBottom;
            trim(top, middle, 1, innerTop, outerTop);
            trim(bottom, middle, -1, innerBottom, outerBottom);
            const int h = innerBottom - innerTop + 1;
            if (h < n || outerBottom - outerTop + 1 > h + h / 4) {
                x = std::max(x + n, e);
                continue;
            }
            // Edges of each row.
            const int mid = innerTop + (innerBottom - innerTop) / 2;
            std::vector<std::pair<int, int>> rowEdges;
            int penalty = 0, agreement = 0, holes = 0;
            int pl = cx, pr = cx;
            bool abandoned = false;
            for (int yy = innerTop; yy < innerBottom; ++yy) {
                int rs = 0, re = 0;
                if (!rowRunAt(cx, yy, rs, re, runs)) {
                    abandoned = true;
                    break;
                }
                int l = rs, r = re - 1;
                if (r - l > m) {
                    ++holes;
                    l = pl, r = pr;
                }
                const bool upper = yy <= mid;
                const int dl = l - pl, dr = r - pr;
                if (upper) {
                    if (dl > 0) penalty += dl; else if (dl < 0) ++agreement;
                    if (dr < 0) penalty += -dr; else if (dr > 0) ++agreement;
                } else {
                    if (dl < 0) penalty += -dl; else if (dl > 0) ++agreement;
                    if (dr > 0) penalty += dr; else if (dr < 0) ++agreement;
                }
                rowEdges.push_back({l, r});
                pl = l, pr = r;
            }
            if (abandoned || rowEdges.empty() || 2 * holes >= h) {
                x += n;
                continue;
            }
            std::vector<int> lefts, rights;
            for (auto [l, r] : rowEdges) lefts.push_back(l), rights.push_back(r);
            std::sort(lefts.begin(), lefts.end());
            std::sort(rights.begin(), rights.end());
            const int L2 = lefts.size() > 1 ? lefts[1] : lefts[0];
            const int R2 = rights.size() > 1 ? rights[rights.size() - 2] : rights.back();
            const int Rmax = rights.back();
            const int cxNew = L2 + (R2 - L2) / 2;
            const int w = R2 - L2 + 1;
            const auto& mr = rowEdges[std::size_t(std::min(int(rowEdges.size()) - 1, mid - innerTop))];
            const int dl = cxNew - mr.first, dr = mr.second - cxNew;
            const bool shapeOk = std::max(w, h) < 2 * std::min(w, h) && std::max(dl, dr) <= 2 * std::min(dl, dr) &&
                                 w < (dl + dr + 1) + (dl + dr + 1) / 2 && n <= w && w <= m && n <= h && h <= m &&
                                 (margin <= 0 || R2 < b.right - margin);
            if (!shapeOk) {
                x = std::max(x, R2) + n;
                continue;
            }
            // The outline column by column: from the left edge to the centre the top rises and
            // the bottom falls, from the centre to the right edge the other way round.
            int prevTop = mid, prevBottom = mid;
            for (int xx = L2; xx <= R2; ++xx) {
                const bool leftHalf = xx <= cxNew;
                int top = -1, bottom = -1;
                for (std::size_t k = 0; k < rowEdges.size(); ++k) {
                    const int yy = innerTop + int(k);
                    const auto [l, r] = rowEdges[k];
                    if (leftHalf ? l > xx : r < xx) continue;
                    if (yy <= mid) {
                        if (top < 0) top = yy;
                    } else {
                        bottom = yy;
                    }
                }
                if (top < 0 && bottom < 0) {
                    penalty += 2;
                    continue;
                }
                if (top < 0) top = bottom;
                if (bottom < 0) bottom = top;
                const int dTop = leftHalf ? top - prevTop : prevTop - top;
                const int dBottom = leftHalf ? prevBottom - bottom : bottom - prevBottom;
                if (dTop > 0) penalty += dTop; else if (dTop < 0) ++agreement;
                if (dBottom > 0) penalty += dBottom; else if (dBottom < 0) ++agreement;
                prevTop = top, prevBottom = bottom;
            }
            const double P = ((R2 - L2) + (innerBottom - innerTop)) * 2 + 4;
            const bool accept = penalty == 0 || (penalty / P <= 0.3 && agreement / P >= 0.16 &&
                                                 (agreement - penalty) / P >= 0.05);
            if (accept) {
                out = {L2, innerTop, R2, innerBottom + 1};
                return Rmax;
            }
            x = std::max(x, R2) + n;
        }
    }
    return 0;
}

bool standsFree(const Rect& blob, int spacing, const page::PageRuns& runs) {
    // The ring of pixels just outside the blob; a line is a run of at least a spacing and a half
    // across (a staff line, a beam) or a spacing along (a stem, a bar line).
    const int g = std::max(2, spacing / kFreeRingSpacings);
    const Rect ring{blob.left - g, blob.top - g, blob.right + g - 1, blob.bottom + g - 1};
    const int lineAcross = (3 * spacing) / 2, lineAlong = spacing;
    int held = 0;
    auto look = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= runs.width || y >= runs.height) return;
        const page::RunSpan across = page::rowRunAt(x, y, runs);
        if (!across.black || across.length() >= lineAcross) return;
        if (page::columnRunAt(x, y, runs).length() >= lineAlong) return;
        ++held;
    };
    for (int x = ring.left; x <= ring.right; ++x) look(x, ring.top), look(x, ring.bottom);
    for (int y = ring.top + 1; y < ring.bottom; ++y) look(ring.left, y), look(ring.right, y);
    return held <= kFreeRingPixels;
}

bool hasRepeatDotPartner(const Rect& dot, int middleY, int spacing, std::span<int> rowCounts, std::span<int> edges,
                         const page::PageRuns& runs) {
    const int cy = (dot.top + dot.bottom) / 2, off = cy - middleY;
    if (4 * std::abs(off) < spacing || 4 * std::abs(off) > 3 * spacing) return false;
    const int py = middleY - off, half = (dot.height() + 1) / 2 + 2;
    Rect out;
    const int n = std::max(1, std::min(dot.width(), dot.height()) / 2);
    return findSolidBlock({dot.left - 2, py - half, dot.right + 2, py + half}, rowCounts, edges, n, dot.width() + 2, 0,
                          out, runs) != 0;
}

}  // namespace recognition::notes
