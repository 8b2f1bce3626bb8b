// Two stroke features of a bass clef candidate: the curve of its body and the gap beside its head.
// A stem, a note head or a rest beside a bar line can have the clef's outline and rows; only the
// F clef's body bends right and back, with a widening gap between its head and its curve.
#pragma once

#include <optional>
#include <span>

#include "platform/geometry.h"
#include "recognition/page/run_image.h"

namespace recognition::signs {

// The candidate box (page pixels, right edge exclusive) and its glyph rows top..bottom counted
// from the box's top (bottom exclusive).
struct BassGlyph {
    platform::Rect box;
    int top = 0, bottom = 0;
    int height() const { return bottom - top; }
};

// (good - bad moves of the ink right of the middle - 1.5 x empty rows) / glyph height: the ink
// moves right down to the first quarter of the glyph and back left below it. `xr`: the right end
// of the ink that counts (the box's right edge unless the dots were not told apart from the body).
double bassBodyCurve(const BassGlyph& g, const page::PageRuns& runs, int xr);
double bassBodyCurve(const BassGlyph& g, const page::PageRuns& runs);

// The tail below the body's middle, followed upwards: its left and right ends move right as it
// rises, and a row crossed by two strokes or by one stroke half the box wide is no tail.
// (good - 2 x two-sided - bad) / rows, at most 1; -0.85 with fewer than 6 rows to follow.
double bassTail(const BassGlyph& g, const page::PageRuns& runs);

// The two dots right of the glyph, in the first two of four probes of a quarter of the box each.
struct BassDots {
    double value = 0;  // dots - 0.55 x misses, at most 2; or from the strip bands without dots
    int dots = 0;
    int right = 0;      // right edge of the dots found (the box's right edge without)
    bool stripBands = false;  // no dot, but short ink runs right in the glyph took their place
};
BassDots bassDots(const BassGlyph& g, const page::PageRuns& runs, std::span<const int> lineRows);

// (good - bad moves of the gap right of the head and of the stroke after it) / ((height + 3) / 5);
// nothing when the gap is not found near the glyph's top or too few rows widen it.
std::optional<double> bassHeadGap(const BassGlyph& g, const page::PageRuns& runs);

}  // namespace recognition::signs
