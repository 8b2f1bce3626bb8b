// Two stroke features of a bass clef candidate: the curve of its body and the gap beside its head.
// A stem, a note head or a rest beside a bar line can have the clef's outline and rows; only the
// F clef's body bends right and back, with a widening gap between its head and its curve.
#pragma once

#include <optional>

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
// moves right down to the first quarter of the glyph and back left below it.
double bassBodyCurve(const BassGlyph& g, const page::PageRuns& runs);

// (good - bad moves of the gap right of the head and of the stroke after it) / ((height + 3) / 5);
// nothing when the gap is not found near the glyph's top or too few rows widen it.
std::optional<double> bassHeadGap(const BassGlyph& g, const page::PageRuns& runs);

}  // namespace recognition::signs
