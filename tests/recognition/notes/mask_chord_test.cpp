// The mask of a chord's recognised parts: a head's box grows by a quarter of its height each way,
// but an edge that passes a stave line by less than a quarter space stops at that line, so the ink
// beyond it (a neighbouring head, an accidental) stays for the passes after the chords.
#include <gtest/gtest.h>

#include "recognition/drawn_page.h"
#include "recognition/notes/mask_chord.h"

namespace recognition::notes {
namespace {

using page::test_pages::DrawnPage;

TEST(MaskRecognisedParts, AGrownHeadStopsAtAStaveLineItPassesByLessThanAQuarterSpace) {
    // Stave lines at 60, 80, ..., 140: a space of 20, a quarter space of 5.
    page::StaveGeometry g;
    g.spacing = 20, g.leftX = 10, g.rightX = 190, g.pointCount = 2;
    for (int p = 0; p < 2; ++p) {
        g.points[std::size_t(p)].x = p ? 190 : 10;
        for (int k = 0; k < 5; ++k) g.points[std::size_t(p)].y[std::size_t(k)] = 60 + 20 * k;
    }
    page::StaveSystemList staves;
    staves.staves.push_back(g);
    StaveMetrics m;
    m.geometry = &staves.staves[0];

    struct Case {
        const char* name;
        int top, bottom;             // the head's box
        int firstWhite, lastWhite;   // the rows the mask whites in the head's column
    } cases[] = {
        // Grown to 78..101: both edges pass a line by 2 rows and stop at it; row 100 stays.
        {"a head filling its space", 82, 98, 80, 99},
        // Grown to 81..98: no line within reach, the whole grown box goes.
        {"a small head in its space", 84, 96, 81, 98},
        // Grown to 72..107: the lines at 80 and 100 lie a quarter space or more inside: no stop.
        {"a head over a line", 78, 102, 72, 107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnPage d(200, 200, 300);
        d.fill(0, 0, 200, 200);  // all black: every row the mask whites shows
        common::PageMask mask;
        const int strokes[] = {2};
        mask.init(d.view(), staves, 3, strokes);
        StemRecord stem;
        stem.valid = true;
        stem.stemBox = {170, 20, 172, 160};  // far right of the head's column
        stem.headCount = 1;
        stem.heads[0].box = {50, c.top, 72, c.bottom};
        EXPECT_EQ(maskRecognisedParts(stem, mask, MaskMode::ChordParts, m), 1);
        for (int y = 50; y < 150; ++y)
            EXPECT_EQ(mask.view().isBlack(60, y), y < c.firstWhite || y > c.lastWhite) << "row " << y;
    }
}

}  // namespace
}  // namespace recognition::notes
