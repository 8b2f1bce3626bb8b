// The marks that group a system's staves: a curly brace left of a grand staff is found whatever
// the staff size and however far apart the two staves stand; a system line alone is no brace.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "drawn_page.h"
#include "recognition/page/barline_detection.h"
#include "recognition/page/staff_lines.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;
using test_pages::StaveDrawing;
using test_pages::drawVertical;

struct GrandStaffCase {
    int spacing;  // pixels
    double gap;   // from the upper stave's bottom line to the lower stave's top line, in spacings
    bool brace;
    bool grand;   // the grand-staff bits expected
};

// The centre line of one half of an engraved brace, from its point at the middle (u = 0) to its
// tip (u = 1): x as a fraction of the brace's width from its left edge.
double braceCentre(double u) {
    static const double kU[] = {0, 0.08, 0.27, 0.5, 0.79, 0.95, 1};
    static const double kX[] = {0, 0.56, 0.82, 0.6, 0.18, 0.5, 1};
    int i = 0;
    while (i < 5 && u > kU[i + 1]) ++i;
    return kX[i] + (kX[i + 1] - kX[i]) * (u - kU[i]) / (kU[i + 1] - kU[i]);
}

// Two staves joined by a system line and bar lines, with an engraved brace left of them when
// asked: two mirrored halves meeting in a point at the middle, each swinging left and right along
// its length, thin at its ends and about a third of a spacing thick between; the whole about a
// spacing wide.
bool grandStaffFound(const GrandStaffCase& c) {
    const int s = c.spacing, left = 300, right = 2300;
    const double top1 = 300, top2 = top1 + 4 * s + c.gap * s;
    const int bottom2 = int(top2) + 4 * s + 2;
    DrawnPage page(2550, bottom2 + 300, 300);
    const int thickness = std::max(2, s / 10);
    for (double top : {top1, top2}) StaveDrawing{left, right, top, s, thickness}.draw(page);
    for (int x : {left, 1300, right - 3}) drawVertical(page, x, int(top1), bottom2, 3);
    if (c.brace) {
        const double mid = (top1 + bottom2) / 2, half = (bottom2 - top1) / 2;
        const double width = 0.95 * s, from = left - 0.3 * s - width, thick = 0.3 * s;
        for (int y = int(top1); y < bottom2; ++y) {
            const double u = std::abs(y - mid) / half;
            const double x = from + width * braceCentre(u);
            const double w = 0.5 + thick * std::sin(M_PI * u) / 2;
            page.fill(int(std::lround(x - w)), y, int(std::lround(x + w)) + 1, y + 1);
        }
    }
    const PageRuns runs = *buildPageRuns(page.view()).runs;
    StaffFinderResult staves = findStaffLines(runs);
    if (staves.staves.count() != 2) {
        ADD_FAILURE() << "staves " << staves.staves.count();
        return false;
    }
    PageBarlines tables;
    std::vector<StageMessage> messages;
    if (!findBarlines(runs, staves.staves, tables, messages)) return false;
    return (staves.staves[0].grandStaffLinks & 4) && (staves.staves[1].grandStaffLinks & 8);
}

TEST(GroupMarks, ABraceMarksAGrandStaffAtAnySizeAndGap) {
    const GrandStaffCase cases[] = {
        {16, 4, true, true},  {16, 6.5, true, true}, {20, 4, true, true},   {20, 8, true, true},
        {28, 4, true, true},  {28, 7, true, true},   {20, 6, false, false},  // the system line alone
    };
    for (const GrandStaffCase& c : cases)
        EXPECT_EQ(grandStaffFound(c), c.grand) << "spacing " << c.spacing << " gap " << c.gap << " brace " << c.brace;
}

}  // namespace
}  // namespace recognition::page
