// Runs limited to a window: the same answer as the whole run cut to the window, on and off the page.
#include "recognition/page/run_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "drawn_page.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;

// Every position of every row and column of a page whose runs of both colours cross word edges
// (one row and one column all white, one row all black), on pages ending on and off a word's edge,
// with windows that end inside the position's word, a word or two away, at the page's edges and
// beyond them.
TEST(RunWindows, AgreeWithTheWholeRunCutToTheWindow) {
    for (const int width : {192, 200}) {
        const int height = 140;
        DrawnPage page(width, height, 300);
        for (int y = 0; y < height; ++y)
            for (int x = (y * 37) % 90; x < width; x += 45 + (x * y) % 140)
                page.fill(x, y, std::min(width, x + 1 + (x + 3 * y) % 150), y + 1);
        page.fill(0, 5, width, 6, false);
        page.fill(0, 7, width, 8);
        page.fill(9, 0, 10, height, false);
        const PageRuns runs = *buildPageRuns(page.view()).runs;
        const std::vector<int> reaches = {0, 1, 2, 5, 63, 64, 65, 100, 130, 400};
        auto check = [&](bool rows, int line, int length) {
            for (int p = -2; p < length + 2; ++p) {
                const RunSpan whole = rows ? rowRunAt(p, line, runs) : columnRunAt(line, p, runs);
                auto expectCut = [&](int lo, int hi) {
                    const RunSpan got =
                        rows ? rowRunWithin(p, line, lo, hi, runs) : columnRunWithin(line, p, lo, hi, runs);
                    ASSERT_EQ(got.black, whole.black) << (rows ? "row " : "column ") << line << " at " << p << " in [" << lo << ", " << hi << ")";
                    ASSERT_EQ(got.start, std::max(whole.start, lo)) << (rows ? "row " : "column ") << line << " at " << p << " in [" << lo << ", " << hi << ")";
                    ASSERT_EQ(got.end, std::min(whole.end, hi)) << (rows ? "row " : "column ") << line << " at " << p << " in [" << lo << ", " << hi << ")";
                };
                for (const int before : reaches)
                    for (const int after : reaches) expectCut(p - before, p + 1 + after);
                // Windows that end exactly at the page's edges.
                expectCut(0, std::max(p + 1, length));
                expectCut(std::min(p, 0), length);
            }
        };
        for (const int y : {-1, 0, 5, 7, 8, 63, 64, 65, height - 1, height})
            check(true, y, width);
        for (int y = 0; y < height; y += 3) check(true, y, width);
        for (const int x : {-1, 0, 9, 63, 64, width - 1, width})
            check(false, x, height);
        for (int x = 0; x < width; x += 3) check(false, x, height);
    }
}

}  // namespace
}  // namespace recognition::page
