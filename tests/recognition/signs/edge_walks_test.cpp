// The walks down a hairpin's lines against the same walks over whole runs.
#include "recognition/signs/spanners/edge_walks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "../drawn_page.h"
#include "recognition/page/run_primitives.h"

namespace recognition::signs::spanners {
namespace {

using page::test_pages::DrawnPage;
using platform::Point;

// The walks as they were written over whole row runs.
bool wholeRunLeftWalk(Point& p, const Point& q, int head, int beam, const page::PageRuns& runs) {
    // Slack in pixels: a fifth of head rounded down, but at least 1, so the heads 1, 8, 14 and 30
    // used below give 1, 1, 2 and 6. At 1 the "< tp" tests accept only edges that have not moved.
    const int tp = std::max(1, int(0.2 * head));
    page::RunSpan cur = page::rowRunAt(p.x, p.y, runs);
    // Runs are half-open, so R is the first column past the ink. A start on white has no run to
    // follow and takes the columns from p.x to q.x instead.
    int L = cur.black ? cur.start : p.x, R = cur.black ? cur.end : q.x;
    int count = 0;
    int remL = 0, remR = 0;
    for (int y = p.y + 1; y < runs.height; ++y) {
        page::RunSpan r = page::rowRunAt(L, y, runs);
        int s = 0, e = 0;
        if (r.black) {
            s = r.start, e = r.end;
            if (s > 0) {
                const page::RunSpan gap = page::rowRunAt(s - 1, y, runs);
                // White narrower than tp counts as a break in the line, and the left edge moves to
                // the run before it. Only one such break is bridged per row.
                if (!gap.black && gap.length() < tp && gap.start > 0) {
                    const page::RunSpan before = page::rowRunAt(gap.start - 1, y, runs);
                    if (before.black) s = before.start;
                }
            }
        } else {
            // r.end - L is the number of white columns from the old left edge to the next ink.
            // With tp 2 one white column is crossed and two end the walk.
            if (r.end - L >= tp || r.end >= runs.width) return p.y > q.y;
            const page::RunSpan next = page::rowRunAt(r.end, y, runs);
            if (!next.black) return p.y > q.y;
            s = next.start, e = next.end;
        }
        const bool nearPrev = std::abs(R - e) < tp || std::abs(L - s) < tp;
        if (nearPrev) {
            if (count == 0) {
                // The row above is remembered so that slow drift is not taken for standing still.
                // With tp 2 and both edges moving one column a row, the second row is already 2
                // away from the remembered one and the count drops back to 0.
                remL = L, remR = R;
                count = 1;
            } else if (std::abs(remR - e) < tp || std::abs(remL - s) < tp) {
                ++count;
                // A thin run with both edges still fails at once, without waiting for the limit
                // below. p keeps the last accepted row, as it moves only at the end of the loop
                // body.
                if (e - s < 2 * tp && std::abs(remR - e) < tp && std::abs(remL - s) < tp) return false;
                // For beam 5 the limit is 3, so a count of 4 fails.
                if (count > 0.6 * beam) return false;
            } else {
                count = 0;
            }
        } else {
            count = 0;
        }
        p = {s, y};
        L = s, R = e;
    }
    return p.y > q.y;
}

bool wholeRunRightWalk(const Point& q, Point& p, int head, int beam, const page::PageRuns& runs) {
    const int tp = std::max(1, int(0.2 * head));
    // p.x is an exclusive right edge here, so the line's last pixel is at p.x - 1.
    page::RunSpan cur = page::rowRunAt(p.x - 1, p.y, runs);
    int L = cur.black ? cur.start : q.x, R = cur.black ? cur.end : p.x;
    int count = 0;
    int remL = 0, remR = 0;
    for (int y = p.y + 1; y < runs.height; ++y) {
        page::RunSpan r = page::rowRunAt(R - 1, y, runs);
        int s = 0, e = 0;
        if (r.black) {
            s = r.start, e = r.end;
            const page::RunSpan gap = page::rowRunAt(e, y, runs);
            if (!gap.black && gap.length() < tp && gap.end < runs.width) {
                const page::RunSpan after = page::rowRunAt(gap.end, y, runs);
                if (after.black) e = after.end;
            }
        } else {
            // This is R - r.start, the white columns between the ink on the left and the old right
            // edge.
            if ((R - 1) - (r.start - 1) >= tp || r.start <= 0) return p.y > q.y;
            const page::RunSpan before = page::rowRunAt(r.start - 1, y, runs);
            if (!before.black) return p.y > q.y;
            s = before.start, e = before.end;
        }
        const bool nearPrev = std::abs(R - e) < tp || std::abs(L - s) < tp;
        if (nearPrev) {
            if (count == 0) {
                remL = L, remR = R;
                count = 1;
            } else if (std::abs(remR - e) < tp || std::abs(remL - s) < tp) {
                ++count;
                if (e - s < 2 * tp && std::abs(remR - e) < tp && std::abs(remL - s) < tp) return false;
                // Integer half, unlike the 0.6 of the left walk: beam 5 fails at a count of 3
                // here.
                if (count > beam / 2) return false;
            } else {
                count = 0;
            }
        } else {
            count = 0;
        }
        p = {e, y};
        L = s, R = e;
    }
    return p.y > q.y;
}

// A page of thin lines falling left and right at several slopes and thicknesses, broken lines with
// gaps about the tolerance, short row runs crossing word edges and one black row, walked from
// points all over it, at its edges and with tolerances from one pixel up: the same ends and the
// same answers as over whole runs.
TEST(EdgeWalks, AgreeWithTheWalksOverWholeRuns) {
    const int width = 200, height = 150;
    DrawnPage page(width, height, 300);
    // Fixed arithmetic keeps the page the same on each run. Row 1, for example, gets ink in
    // columns 37 to 77 and 135 to 183.
    for (int y = 0; y < height; ++y)
        for (int x = (y * 37) % 90; x < width; x += 61 + (x * y) % 140) page.fill(x, y, std::min(width, x + 1 + (x + 3 * y) % 90), y + 1);
    for (int k = 0; k < 14; ++k) {
        const int x0 = (k * 53) % width, y0 = (k * 29) % 60, slope = 1 + k % 4, thick = 1 + k % 3;
        const int dir = k % 2 ? 1 : -1, gapEvery = k % 5 == 0 ? 9 : 0;
        for (int i = 0; i < 110; ++i) {
            if (gapEvery && i % gapEvery == 0) continue;
            // The line shifts by slope / 2 columns a row, half a column for slope 1 and two for
            // slope 4.
            const int x = x0 + dir * i * slope / 2;
            page.fill(x, y0 + i, x + thick + slope / 2 + (k % 3 == 1 ? i % 3 : 0), y0 + i + 1);
        }
    }
    page.fill(0, 100, width, 101);
    const page::PageRuns runs = *page::buildPageRuns(page.view()).runs;
    for (const int head : {1, 8, 14, 30})
        for (const int beam : {2, 5, 12})
            for (int y = 0; y < height; y += 7)
                for (int x = 0; x <= width; x += (x < 3 || x > width - 3) ? 1 : 5) {
                    Point p{x, y}, expected{x, y};
                    const Point q{std::max(0, x - 40), y};
                    bool walked = followRightEdgeDown(q, p, head, beam, runs);
                    ASSERT_EQ(walked, wholeRunRightWalk(q, expected, head, beam, runs)) << "right from " << x << "," << y;
                    ASSERT_EQ(p.x, expected.x) << "right from " << x << "," << y;
                    ASSERT_EQ(p.y, expected.y) << "right from " << x << "," << y;
                    // Both walks move their point in place, so the two must be set back before the
                    // left walk.
                    p = expected = {x, y};
                    const Point r{std::min(width - 1, x + 40), y};
                    walked = followLeftEdgeDown(p, r, head, beam, runs);
                    ASSERT_EQ(walked, wholeRunLeftWalk(expected, r, head, beam, runs)) << "left from " << x << "," << y;
                    ASSERT_EQ(p.x, expected.x) << "left from " << x << "," << y;
                    ASSERT_EQ(p.y, expected.y) << "left from " << x << "," << y;
                }
}

}  // namespace
}  // namespace recognition::signs::spanners
