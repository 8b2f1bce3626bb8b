// The figure of a tuplet: engravers print 3, and 2, 4, 5, 6, 7 or 9 (sometimes 8), over or under
// the notes, in a gap of a bracket or beside the beam, italic or upright, light or bold. The
// digit is told by the shape of its strokes, which every face keeps: its closed loops and where they
// stand, and on which side its outline opens.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/page/run_image.h"
#include "recognition/page/run_primitives.h"

namespace recognition::signs::spanners {

// The ink of a box, one byte per pixel (1 black), row by row.
struct FigureInk {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    bool black(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && pixels[std::size_t(y * width + x)] != 0;
    }
};

FigureInk figureInkOf(const page::Rect& box, const page::PageRuns& runs);

// The digit 2 to 9 the ink shows (its largest piece: a bracket's end or a speck in the box is left
// out), 0 when it shows none of them. The localizer tries its own test of the "3" first
// (findDigitThree); this one reads a 3 that test misses, as where a bracket's line runs into it.
int readFigureDigit(const FigureInk& ink);

// The ratio a tuplet of `shown` notes is played in by convention: the notes in the time of
// `inTimeOf` of their value (3 in 2, 5 and 6 in 4, 2 and 4 in 3); 0 for a figure without one.
int conventionalInTimeOf(int shown);

}  // namespace recognition::signs::spanners
