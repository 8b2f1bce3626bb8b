// Helpers of bar-line detection over projection profiles: a histogram of column counts with its
// first peak, column counts per level, and least-squares line and parabola fits of a profile.
#pragma once

#include <span>
#include <vector>

#include "platform/geometry.h"

namespace recognition::page {

// For each value v of a column count, the number of columns of the rectangle with that count.
struct ProjectionHistogram {
    platform::Rect rect;
    int spacing = 0;  // the stave's line spacing, set by the caller
    int largest = 0;  // the largest frequency among the values 2 .. height - 1
    std::vector<int> frequency;  // frequency[v], v = 0 .. rect height
};

// Fills the histogram from one count per column of the rectangle and returns the largest frequency
// among the values 2 .. height - 1; 0 when the rectangle is fewer than 3 or more than 32,759 rows
// high (the histogram is then left empty).
int projectionHistogram(const platform::Rect& rect, std::span<const int> counts, ProjectionHistogram& histogram);

// The first clear peak of the histogram above the value 2, searched from the largest frequency
// down to half of it; a value at most spacing + spacing / 4 ends the search. 4,087 when no value
// qualifies.
int findFirstHistogramPeak(const ProjectionHistogram& histogram);

// levels[k], k = 0 .. height - 1: the number of columns x in [fromX, min(toX, right)) whose count
// (counts indexed from the rectangle's left) is at least k. levels must hold height values.
void countColumnsPerLevel(const platform::Rect& rect, int fromX, int toX, std::span<const int> counts,
                          std::span<int> levels);

struct LineFit {
    float slope = 0;
    float intercept = 0;
    float residual = 0;  // mean squared deviation
};

// Straight line through the points (i, profile[i]), i = 1, 2, ... while profile[i] != 0 and
// i < length. Returns n, the index where the points stopped, or 0 when n is below
// max(length / 4, 2 x unitSmall) or the fit is degenerate (fit then keeps its values but
// residual 0). The normal equations count the points as n, one more than there are: the line fits
// the points together with (0, 0).
int fitLine(std::span<const int> profile, int length, int unitSmall, LineFit& fit);

struct ParabolaFit {
    float a = 0, b = 0, c = 0;  // a i^2 + b i + c
    float residual = 0;
};

// The same point set and rules for a parabola.
int fitParabola(std::span<const int> profile, int length, int unitSmall, ParabolaFit& fit);

}  // namespace recognition::page
