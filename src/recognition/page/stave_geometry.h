// The page's staves as every later stage sees them: the StaveSystemList.
//
// A stave is described by its line spacing, its left and right ends and up to nine sample points,
// each an x with the y of the five lines there; getStaveLinesAtX interpolates the lines at any x.
// After all staves of a page are found their geometry is refined on profiles of small boxes (line
// centres, left and right ends), their sample points are pruned to increasing x and the page skew
// is estimated from the drift of their top lines.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "recognition/page/stave_trace.h"

namespace recognition::page {

inline constexpr int kMaxStaves = 36;
inline constexpr int kMaxSamplePoints = 9;
inline constexpr int kStaveLines = 5;

// Bits of StaveGeometry::systemLinks.
inline constexpr int kSystemLeftLine = 0x2;    // a vertical line at the left end reaches above the stave
inline constexpr int kSystemJoinedBelow = 0x4; // the next stave belongs to the same system
inline constexpr int kSystemJoinedAbove = 0x8; // the previous stave does
// Bits of StaveGeometry::bracketLinks.
inline constexpr int kBracketRightBar = 0x2;   // a bar line at the right end was confirmed
inline constexpr int kBracketJoinedBelow = 0x4;
inline constexpr int kBracketJoinedAbove = 0x8;
inline constexpr int kBracketRunMember = 0x10;
// Bits of StaveGeometry::leftLineLinks.
inline constexpr int kLeftLineLower = 0x4;
inline constexpr int kLeftLineUpper = 0x8;

struct SamplePoint {
    int x = 0;
    std::array<int, kStaveLines> y{};  // top line first
};

struct StaveGeometry {
    int systemLinks = 0;      // kSystem* bits
    int bracketLinks = 0;     // kBracket* bits
    int barlineLinks = 0;     // set by bar-line detection
    int braceLinks = 0;       // set by the brace and grand-staff pass
    int leftLineLinks = 0;    // kLeftLine* bits
    int grandStaffLinks = 0;  // set by the brace and grand-staff pass
    int groupMarkScratch = 0; // cleared by the group-mark pass
    int columnPeak = 0;       // black count of an ordinary column of the stave band (bar-line detection)
    int spacing = 0;          // line spacing in pixels
    int drift = 0;            // y of the top line at the last sample point minus at the first
    int invSlope = 0;         // set by the system merge of gap bar lines
    int leftX = 0;
    int rightX = 0;
    int leftOffset = 0;       // set by the system merge of gap bar lines
    int rightOffset = 0;
    int projectionMode = 0;
    int trimX1 = 0;           // the two x the right-end trim found (0: none)
    int trimX2 = 0;
    int pointCount = 0;       // 3, 5, 7 or 9 when added; fewer after pruning
    std::array<SamplePoint, kMaxSamplePoints> points{};

    const SamplePoint& firstPoint() const { return points[0]; }
    const SamplePoint& lastPoint() const { return points[std::size_t(pointCount - 1)]; }
    SamplePoint& firstPoint() { return points[0]; }
    SamplePoint& lastPoint() { return points[std::size_t(pointCount - 1)]; }
};

struct StaveSystemList {
    std::vector<StaveGeometry> staves;  // top to bottom, at most kMaxStaves
    int current = 0;                    // the stave walks over the list are at
    int skewSlope = 0;                  // pixels along x per pixel of drift; negative drifting up; 0 none

    int count() const { return int(staves.size()); }
    StaveGeometry& operator[](int i) { return staves[std::size_t(i)]; }
    const StaveGeometry& operator[](int i) const { return staves[std::size_t(i)]; }
};

struct LinesAtX {
    bool inside = false;  // x lies strictly between the stave's left and right x
    int x = 0;            // the x asked for, or the copied end point's x
    std::array<int, kStaveLines> y{};
};

// The five line positions at x; outside the stave the first (x <= left x) or last sample point.
LinesAtX getStaveLinesAtX(const StaveGeometry& stave, int x);
// The same for the list's current stave; nothing (not inside, no lines) when there is none.
LinesAtX getCurrentStaveLinesAtX(const StaveSystemList& list, int x);

// Appends a stave made from the trace's first five lines; false when refused (too narrow, lines
// too close, or sample boxes that are solid black).
bool addStaveGeometry(StaveSystemList& list, const StaveTrace& trace, const PageRuns& runs);

// Re-centres every stave's lines and settles its left and right ends on column profiles, then
// trims right ends that run into dark page borders.
void refineStaveGeometry(StaveSystemList& list, const PageRuns& runs);

// Trims a right end that runs into a dark area; true when it set trimX1 and trimX2.
bool trimRightEnd(StaveGeometry& stave, int extension, const PageRuns& runs);

// Removes sample points that do not increase in x and sets each right x to its last point's x.
void pruneStavePoints(StaveSystemList& list);

// Sets each stave's drift and the list's skew slope; returns the skew slope.
int estimatePageSkew(StaveSystemList& list, const PageRuns& runs);

// x of the rightmost column of the rectangle whose count (counts[x - left]) is at least level;
// left - 1 when none.
int lastColumnAtLeast(int level, const Rect& rect, std::span<const int> counts);

std::string dump(const StaveGeometry& stave);
std::string dump(const StaveSystemList& list);

}  // namespace recognition::page
