// The three loop features of a treble clef candidate: the inner hole of the spiral, the right-hand
// stroke of the upper loop and the lower loop as a ring. They tell a G clef from a stem, a head, a
// rest or a bar line beside it, whose outline alone can pass the size and band tests.
#pragma once

#include <functional>
#include <optional>

#include "recognition/page/run_image.h"

namespace recognition::signs {

// The glyph found in a candidate box: columns gx0..gx1 (exclusive), rows top..bottom (exclusive),
// all in page pixels, with the candidate box's top and bottom and a test for stave-line rows.
struct TrebleGlyph {
    int gx0 = 0, gx1 = 0;
    int top = 0, bottom = 0;
    int boxLeft = 0, boxTop = 0, boxBottom = 0;
    std::function<bool(int)> lineRow;

    int width() const { return gx1 - gx0; }
    int height() const { return bottom - top; }
};

// Length of the spiral's inner hole, relative to the glyph height (1 / height when no hole starts
// near the glyph's top right of its middle).
double trebleSpiralHole(const TrebleGlyph& g, const page::PageRuns& runs);

// (good - bad moves) / glyph width of the upper loop's right-hand stroke, which runs down and to
// the left; 1 / width when the stroke starts in the glyph's left quarter.
double trebleUpperLoopStroke(const TrebleGlyph& g, const page::PageRuns& runs);

// (good - bad) / (width / 2) of the lower loop's strokes against a ring fitted on its widest row;
// nothing when that row is too narrow or lopsided, or the strokes are not traced far enough.
std::optional<double> trebleLowerRing(const TrebleGlyph& g, const page::PageRuns& runs);

}  // namespace recognition::signs
