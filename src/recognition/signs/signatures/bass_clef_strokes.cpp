#include "recognition/signs/signatures/bass_clef_strokes.h"

#include <algorithm>
#include <cmath>

#include "recognition/page/run_primitives.h"

namespace recognition::signs {

using page::rowRunAt;
using page::RunSpan;

double bassBodyCurve(const BassGlyph& g, const page::PageRuns& runs) {
    const int x0 = g.box.left, x1 = g.box.right, xr = x1, gh = g.height();
    if (gh <= 0 || x1 <= x0) return 0;
    const int cm = (x0 + 1 + xr) / 2, q = (gh / 2 + 1) / 2;
    int good = 0, bad = 0, empty = 0, previous = 0;
    bool seenInk = false;
    for (int i = 0; i < gh; ++i) {
        const int y = g.box.top + g.top + i;
        int x = i <= q ? cm + 3 : cm - 3;
        const RunSpan first = rowRunAt(x, y, runs);
        if (!first.black && first.start <= x0 && first.end >= x1) {
            ++empty;
            continue;
        }
        long length = 0, moment = 0;
        for (int guard = 0; guard < 64 && x < xr; ++guard) {
            const RunSpan r = rowRunAt(x, y, runs);
            if (r.end <= x) break;
            if (r.black) {
                const int s = std::max(r.start, cm), e = std::min(r.end, xr);
                if (e > s) {
                    length += e - s;
                    moment += long(e - s) * ((s + e) / 2 - cm);
                }
            }
            if (r.start <= cm && r.end >= x1) break;
            x = r.end;
        }
        if (length == 0) continue;
        const int offset = int(std::lround(double(moment) / double(length)));
        if (seenInk && offset != previous) {
            const bool right = offset > previous;
            ((i <= q) == right ? good : bad) += 1;
        }
        previous = offset;
        seenInk = true;
    }
    return (good - bad - 1.5 * empty) / gh;
}

namespace {

// The head's gap on row y: the white run right of the first black run (its start P) whose middle
// lies well inside the glyph, and the end o of the black run after it.
struct HeadGap {
    int start = 0, end = 0, middle = 0, o = 0;
};

std::optional<HeadGap> headGapOnRow(const BassGlyph& g, int y, int relativeRow, const page::PageRuns& runs) {
    const int x0 = g.box.left, x1 = g.box.right, w = x1 - x0;
    int x = x0 + 1, p = -1;
    for (int k = 0; k < 5 && x < x1; ++k) {
        const RunSpan r = rowRunAt(x, y, runs);
        if (r.end <= x) break;
        x = r.end;
        if (r.black) {
            if (p < 0) p = r.start;
            continue;
        }
        if (p < 0 || r.end >= x1) continue;
        const int gm = (r.start + r.end) / 2;
        bool ok = gm > p + (w + 2) / 4 && gm <= x1 - w / 3 && r.length() > (w + 8) / 16;
        if (ok && relativeRow >= g.top + 4) {
            ok = page::rowRunAt(gm, y - 1, runs).black || page::rowRunAt(gm, y - 2, runs).black;
        }
        if (!ok) continue;
        const RunSpan after = rowRunAt(r.end, y, runs);
        if (!after.black || after.end <= x0 + int(std::floor(0.6 * w - 1.5))) continue;
        return HeadGap{r.start, r.end, gm, std::min(after.end, x1)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> bassHeadGap(const BassGlyph& g, const page::PageRuns& runs) {
    const int x0 = g.box.left, x1 = g.box.right, gh = g.height();
    if (gh <= 3 || x1 <= x0) return std::nullopt;
    const int last = g.top - 1 + gh / 2;  // rows below `last` (relative) only
    std::optional<HeadGap> gap;
    int startRow = -1;
    for (int i = g.top + 1; i < last; ++i) {
        const int y = g.box.top + i;
        gap = headGapOnRow(g, y, i, runs);
        if (!gap) continue;
        const RunSpan next = rowRunAt(gap->middle, y + 1, runs);
        if (!next.black && next.start > x0 && next.end < x1) {
            startRow = i;
            break;
        }
    }
    if (startRow < 0 || startRow - g.top > (gh + 2) / 4) return std::nullopt;
    int good = 0, bad = 0;
    const int rows = (gh + 3) / 5;
    for (int i = startRow + 1; i <= startRow + rows && i < last; ++i) {
        const int y = g.box.top + i;
        const RunSpan r = rowRunAt(gap->middle, y, runs);
        if (r.black) break;
        if (r.end > gap->end) ++good;
        else if (r.end < gap->end) ++bad;
        const RunSpan after = rowRunAt(r.end, y, runs);
        if (after.black) {
            const int o = std::min(after.end, x1);
            if (after.end < x1 && o > gap->o) ++good;
            gap->o = o;
        }
        gap->start = r.start, gap->end = r.end, gap->middle = (r.start + r.end) / 2;
    }
    if (good < gh / 20) return std::nullopt;
    return double(good - bad) / double(rows);
}

}  // namespace recognition::signs
