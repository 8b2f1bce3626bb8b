// The measures of one recognised stave that every recogniser of stems, heads and signs reads: the
// stave height, the running means of head widths and beam thickness, the skew of its top line,
// its geometry, the page's run images and its work buffers.
//
// The means start from values derived from the stave height and learn from every head and beam
// found on clean stems, so later tests on the same stave use the stave's own engraving.
#pragma once

#include <string>

#include "platform/geometry.h"
#include "recognition/common/tr_buf.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::common {

class HeadShapeScores;

using platform::Point;
using platform::Rect;

struct RunningMean {
    int mean = 0;
    int count = 0;
    int total = 0;
};

struct StaveMetrics {
    bool initialised = false;
    const page::StaveGeometry* geometry = nullptr;
    const page::PageRuns* page = nullptr;
    int staveHeight = 0;     // bottom-line y - top-line y at the middle sample point
    int strokeWidth = 0;     // width of a vertical stroke (stem, thin bar line)
    int columnPeak = 0;      // black count of an ordinary column across the five lines
    RunningMean sideHead;    // head width beside the stem (filled heads in chord analysis)
    RunningMean head;        // head width of ordinary heads (hollow heads in chord analysis)
    RunningMean beam;        // beam thickness, weighted: count is the weight total, total the weighted sum
    TrBuf* trBuf = nullptr;  // set when the stave's stems are created
    double slope = 0;        // top line: y(x) = y0 + trunc((x - left x) * slope)
    // The scores that read the accidentals in front of the stave's note heads; null reads only
    // double sharps. The localizer's staves carry the sign recogniser's scores.
    HeadShapeScores* headShapes = nullptr;
    // Page x where the opening clef and key signature end (0: not known): nothing left of it is
    // the accidental of a note.
    int accidentalsFromX = 0;

    // Size of the symbols measured against the stave's own, in percent (scaledMetrics): the spacing
    // a symbol's parts are measured by, not where the lines lie.
    int sizePercent = 100;
    int spacing() const { return geometry ? (geometry->spacing * sizePercent + 50) / 100 : 0; }
    // The page's run images; CLocExc BadStaveParams for measures never set up.
    const page::PageRuns& runs() const;
    int pageWidth() const { return page ? page->width : 0; }
    int pageHeight() const { return page ? page->height : 0; }

    // Work buffer n; throws CLocExc BadStaveParamsTrBuf without buffers.
    std::span<int> getTrBuf(int n) const;

    int addSideHeadWidth(int w);
    int addHeadWidth(int w);
    // Weight 4 - beams: stacks of four do not count. Returns the new mean, or the weight when it
    // is not positive.
    int addBeamThickness(int t, int beams);
    void setBeamThickness(int t);

    // Left and right limited to 0 .. page width - 1, top and bottom to 0 .. page height - 1.
    Rect clampToPage(Rect r) const;
    // A page rectangle in the coordinates of a score staff whose origin is (origin x, origin y)
    // and whose top line lies at `base`; without an origin the stave's left x and first top line.
    Rect toStaffRect(const Rect& r, const Point* origin, int base) const;
    // (left x, top line at the first sample point) and (right x, top line at the last); both
    // throw CLocExc BadStaveParamsCut without geometry or with fewer than two points.
    Point firstLinePoint() const;
    Point lastLinePoint() const;
    // y of the top line at x from the slope.
    int topLineAt(int x) const;
};

// The measures of `m` for symbols engraved at `percent` of the stave's size (grace and cue notes):
// head widths, beam thickness, stave height and spacing scaled; the geometry, work buffers, page
// and strokes kept.
StaveMetrics scaledMetrics(const StaveMetrics& m, int percent);
// Initial head widths of a stave of height h (before any head was measured).
int initialSideHeadWidth(int h);
int initialHeadWidth(int h);

// Sets up the measures of a stave. strokeWidth and columnPeak are the bar-line detection's
// measures of the stave (0: measured here from the stave band). Leaves the metrics half set
// (initialised, means set, slope 0) and throws CLocExc BadStaveParamsCut for a geometry with
// fewer than two sample points.
void initStaveMetrics(StaveMetrics& m, const page::StaveGeometry& geometry, const page::PageRuns& page,
                      int sideHeadWidth, int headWidth, bool heavyBeams, int strokeWidth = 0, int columnPeak = 0);

// The usual width of vertical strokes crossing the stave and the black count of a column across
// its five lines, measured on the stave band: the most frequent short horizontal black run and the
// median column count.
struct StaveStrokes {
    int strokeWidth = 0;
    int columnPeak = 0;
    int lineThickness = 0;
    int strokeVotes = 0;  // strokes measured at strokeWidth
};
StaveStrokes measureStaveStrokes(const page::StaveGeometry& geometry, const page::PageRuns& page);

std::string dump(const StaveMetrics& m);

}  // namespace recognition::common
