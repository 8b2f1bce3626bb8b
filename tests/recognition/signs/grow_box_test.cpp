// Growing a mark's box to its ink, below a stave of line spacing 20 (bottom line at 280).
#include <gtest/gtest.h>

#include "recognition/notes/note_drawing.h"
#include "recognition/signs/dynamics/grow_box.h"

namespace recognition::signs {
namespace {

using notes::test_notes::NotePage;

TEST(GrowMarkBox, GrowsToTheInkWithinFourSpacings) {
    struct Case {
        const char* name;
        Rect ink;
        bool grown;
    };
    // Four spacings are 80 pixels, so the second blob is too wide by 2. The third reaches 10 above
    // the bottom line, and the last is 15 high where a spacing is 20.
    const Case cases[] = {
        {"a blob", {400, 300, 430, 330}, true},
        {"wider than four spacings", {400, 300, 482, 330}, false},
        {"across the bottom line", {400, 270, 430, 300}, false},
        {"lower than a spacing", {400, 300, 430, 315}, false},
    };
    for (const Case& c : cases) {
        NotePage p;
        p.drawn.fill(c.ink.left, c.ink.top, c.ink.right, c.ink.bottom);
        p.finish();
        page::StaveSystemList staves;
        staves.staves.push_back(p.geometry);
        const int xm = (c.ink.left + c.ink.right) / 2, ym = (c.ink.top + c.ink.bottom) / 2;
        // The seed is a 6 by 6 box at the ink's centre. For the ink across the line it spans rows
        // 282 to 288, below the line, so only growing can reach it.
        Rect g{xm - 3, ym - 3, xm + 3, ym + 3};
        EXPECT_EQ(growMarkBox(g, 0, staves, p.runs), c.grown) << c.name;
        if (c.grown) {
            EXPECT_EQ(g, c.ink) << c.name;
        }
    }
}

}  // namespace
}  // namespace recognition::signs
