// The straight-line model of the beam (or stack of beams) leaving one end of a stem.
//
// Tracing follows the beam's outer edge column by column away from the stem on the column run
// image, stepping over runs thinner than a beam (staff lines, specks); the black run below (or
// above) the edge gives the number of stacked beams against the stave's mean beam thickness; a
// least-squares fit over short windows of the edge gives the slope. Lengths are page pixels, y
// grows downwards; round(v) is v + 0.5 truncated toward zero.
#pragma once

#include <span>
#include <string>

#include "platform/geometry.h"
#include "recognition/common/stave_metrics.h"

namespace recognition::notes {

using platform::Point;
using platform::Rect;
using common::StaveMetrics;

struct BeamLine {
    bool valid = false;
    int x0 = 0, y0 = 0;  // where the trace began (the stem side) or, once joined, the left end
    int x1 = 0, y1 = 0;
    int thickness = 0;   // one beam; negative after a trace upwards
    int beamCount = 0;   // 1..4
    double slope = 0;
    double intercept = 0;

    void clear() { *this = BeamLine{}; }
    // Traces from (xStart, yStart) towards xLimit with the beam body towards yLimit; true with the
    // line filled when a beam was found.
    bool trace(int xStart, int yStart, int xLimit, int yLimit, StaveMetrics& m);
    void recountBeams(const StaveMetrics& m);
    int yAt(int x) const;
    void setEnds(int newX0, int newX1);
    int slopeFromEnds();
    void mergeSlope(const BeamLine& other);
    // Fills this slot from two one-sided traces; returns valid.
    bool combineSides(const BeamLine& left, const BeamLine& right);
};

// Outer-edge y of consecutive columns from xStart; n is the capacity in and the count out.
void traceBeamEdge(int xStart, int yStart, int xStep, bool down, int& n, std::span<int> edge, const StaveMetrics& m);
bool measureBeamStack(int xStart, int xStep, int& n, std::span<const int> edge, const StaveMetrics& m, BeamLine& line);
bool fitBeamLine(int xStart, int xStep, int& n, std::span<const int> edge, const StaveMetrics& m, BeamLine& line);
void fitLineLeastSquares(int xFirst, int xStep, int count, std::span<const int> values, double& slope,
                         double& intercept);
bool slopesAgree(double a, double b);
int lineDistance(Point p, Point q, double slope);
// Black pixels per column of a strip `height` rows high whose top follows the slope from yTop.
void bandColumnCounts(int xFirst, int yTop, int count, int height, double slope, std::span<int> counts, int& min,
                      int& max, int& mean, const StaveMetrics& m);
// A black band parallel to the slope beyond the one between yNear and yFar at column xa, running
// on towards xb; yNear and yFar become its near edge and yOut its far edge.
bool findParallelBand(int& yNear, int& yFar, int& yOut, int xa, int xb, double slope, const StaveMetrics& m);

// Rows from yFrom to yTo (both included, either order) that lie off the lines of the stave at x: a
// stave line touching a beam makes one band with it, and what it adds is no beam of its own.
int rowsOffStaveLines(int yFrom, int yTo, int x, const StaveMetrics& m);

int roundHalfUp(double v);

std::string dump(const BeamLine& line);

}  // namespace recognition::notes
