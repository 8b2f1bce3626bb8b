// A head cell's sides moved onto the head, against the same fit over whole column runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "../drawn_page.h"
#include "recognition/notes/note_head_finder.h"
#include "recognition/page/run_primitives.h"

namespace recognition::notes {
namespace {

using page::test_pages::DrawnPage;

// The fit as it was written over whole column runs.
void wholeRunSides(Rect& cell, int spacing, const page::PageRuns& runs) {
    if (cell.isEmpty()) return;
    const double sp = spacing;
    const int ym = (cell.top + cell.bottom) / 2;
    // The walks below ask for the same few columns over and over: each is looked up once.
    struct Cached {
        int x = std::numeric_limits<int>::min();
        page::RunSpan run;
    };
    std::array<Cached, 16> cache{};
    auto col = [&](int x) {
        Cached& c = cache[std::size_t(x) & 15];
        if (c.x != x) c = {x, page::columnRunAt(x, ym, runs)};
        return c.run;
    };
    const int g = std::max(2, int(0.1 * sp));
    // Grow left while the column runs do not lengthen.
    if (col(cell.left).black) {
        int limit = cell.right - cell.left;
        while (cell.left > 0) {
            const int len = col(cell.left).length();
            if (len > limit) break;
            if (len == limit) {
                const page::RunSpan next = col(cell.left - 1);
                if (next.length() >= limit) break;
                limit = next.length();
            } else {
                limit = len;
            }
            --cell.left;
            if (!col(cell.left).black) break;
        }
    }
    while (cell.left < cell.right && !col(cell.left).black) ++cell.left;
    while (cell.left < cell.right && col(cell.left).length() <= std::ceil(0.4 * sp)) {
        const int l0 = col(cell.left).black ? col(cell.left).length() : 0;
        const int l1 = col(cell.left + 1).black ? col(cell.left + 1).length() : 0;
        const int l2 = col(cell.left + 2).black ? col(cell.left + 2).length() : 0;
        if (l1 > g + l0 && l2 > g + l1) break;
        ++cell.left;
    }
    // Grow right over the rim; a long flat stretch of short runs is a line, not the head.
    auto clamped = [&](int x) {
        const page::RunSpan r = col(x);
        if (!r.black) return 0;
        return std::min(r.end, cell.bottom) - std::max(r.start, cell.top);
    };
    int right = cell.right - 1;  // last column of the cell
    int prev = cell.bottom - cell.top, n = 0;
    while (right + 1 < runs.width) {
        const int len = clamped(right + 1);
        if (len <= 0 || len > prev) break;
        if (len == prev && len < 0.5 * sp) {
            if (++n > 3) {
                right -= n;
                break;
            }
            if (clamped(right + 2) > prev) break;
            ++right;
            prev = len;
        } else {
            n = 0;
            ++right;
            prev = len;
        }
    }
    cell.right = right + 1;
    while (cell.left < cell.right - 1 && !col(cell.right - 1).black) --cell.right;
    while (cell.right - 1 > cell.left && col(cell.right - 1).length() < 0.4 * sp) {
        const int l0 = col(cell.right - 1).black ? col(cell.right - 1).length() : 0;
        const int l1 = col(cell.right - 2).black ? col(cell.right - 2).length() : 0;
        const int l2 = col(cell.right - 3).black ? col(cell.right - 3).length() : 0;
        if (l1 > g + l0 && l2 > g + l1) break;
        --cell.right;
    }
}

// Cells of several sizes all over a page of heads, stems, lines one to three pixels thick, thin
// strokes and columns crossing word edges, cells at and over the page's edges, line spacings from
// small to large: the same sides as over whole runs.
TEST(HeadSides, AgreeWithTheFitOverWholeRuns) {
    const int width = 180, height = 170;
    DrawnPage page(width, height, 300);
    for (int k = 0; k < 24; ++k) {
        const double cx = 6 + (k * 47) % (width - 6), cy = 5 + (k * 31) % (height - 10);
        const double rx = 4 + k % 6, ry = 3 + k % 4;
        for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
            for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                const double d = dx * dx + dy * dy;
                if (d <= 1 && (k % 3 != 0 || d >= 0.35)) page.set(x, y);
            }
        const int stemX = int(cx + (k % 2 ? rx : -rx));
        page.fill(stemX, int(cy) - (k % 2 ? 70 : 0), stemX + 1 + k % 3, int(cy) + (k % 2 ? 0 : 70));
    }
    for (int y = 20; y < height; y += 23) page.fill(0, y, width, y + 1 + y % 3);
    for (int x = 0; x < width; x += 11) page.fill(x, (x * 7) % height, x + 1, std::min(height, (x * 7) % height + 3 + x % 40));
    const page::PageRuns runs = *page::buildPageRuns(page.view()).runs;
    for (const int spacing : {6, 12, 20, 31})
        for (const int w : {1, 5, 12, 24, 40})
            for (const int h : {1, 4, 9, 16, 30})
                for (int top = -2; top + h <= height + 2; top += 5)
                    for (int left = -3; left + w <= width + 3; left += (left < 2 || left + w > width - 2) ? 1 : 4) {
                        const Rect start{left, top, left + w, top + h};
                        Rect got = start, expected = start;
                        fitHeadSides(got, spacing, runs);
                        wholeRunSides(expected, spacing, runs);
                        ASSERT_EQ(got.left, expected.left) << left << "," << top << " " << w << "x" << h << " sp " << spacing;
                        ASSERT_EQ(got.right, expected.right) << left << "," << top << " " << w << "x" << h << " sp " << spacing;
                        ASSERT_EQ(got.top, expected.top) << left << "," << top << " " << w << "x" << h << " sp " << spacing;
                        ASSERT_EQ(got.bottom, expected.bottom) << left << "," << top << " " << w << "x" << h << " sp " << spacing;
                    }
}

}  // namespace
}  // namespace recognition::notes
