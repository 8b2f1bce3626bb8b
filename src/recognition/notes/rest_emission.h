// Writing the page's recognised rests into the score: each rest becomes a column with a note-less
// stem of its duration code, with the augmentation dots found to its right, its box moved from
// page pixels into the coordinates of its score staff (block rests snapped to the staff line they
// hang from or sit on).
//
// The score side is reached through RestWriter, so this module decides what is written and the
// writer only how (the store's note entry at a point).
#pragma once

#include <functional>
#include <string>

#include "platform/geometry.h"
#include "recognition/common/stave_metrics.h"
#include "recognition/common/symbol_lists.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::notes {

using platform::Point;
using platform::Rect;

// Where the score staff of a page stave lies, in the writer's page coordinates.
struct StaffFrame {
    int left = 0;
    int top = 0;     // top line
    int bottom = 0;  // bottom line
};

struct RestToWrite {
    int stave = 0;
    Point point;     // page pixels: the centre of the rest
    int code = 0;    // 2 whole .. 7 thirty-second
    int dots = 0;    // 0..3
    int fermata = 0;  // 2 a fermata above the rest, 3 below, 0 none
    Rect staffBox;   // the rest's box in staff coordinates (x from the staff's left, y from its top line)
    Rect extrasBox;  // the fermata's and the dots' box in staff coordinates; empty without them
};

class RestWriter {
public:
    virtual ~RestWriter() = default;
    // Makes the score staff of page stave `stave` current; false when the score has none.
    virtual bool selectStave(int stave, StaffFrame& frame) = 0;
    // Writes the rest as a note-less stem in a column at its point; the offset written, or a
    // negative value when the score refused it.
    virtual int writeRest(const RestToWrite& rest) = 0;
};

// Moves the box of a whole rest (code 2, by its top) or half rest (code 3, by its bottom) onto the
// nearest staff line (0, m, .., 4m with m a quarter of the staff height; ties go to the upper
// line, lines 2m or farther do not count) and widens it by m on both sides. Boxes of other codes,
// or reaching a quarter of the staff height beyond it, are returned as they are.
Rect snapBlockRestBox(const Rect& staffBox, int code, int staffHeight);

// The rest of `item` as it is written into a staff at `frame`: a fermata looked for above or
// below it (with the stave's measures `metrics`, which must hold work buffers; null: none looked
// for), dots searched on the page right of it, the box moved into staff coordinates.
RestToWrite placeRest(const common::RestItem& item, const page::StaveGeometry& stave, const StaffFrame& frame,
                      const page::PageRuns& runs, const common::StaveMetrics* metrics = nullptr);

// Sorts the list (stave, then right to left) and writes every rest. The staff is selected when the
// stave changes; rests of a stave without a staff, and rests the writer refuses, are skipped.
// `metricsOf` (may be empty: no fermatas are looked for) gives the measures of a stave, or null.
// Returns the number written.
int emitRests(common::RestList& rests, const page::StaveSystemList& staves, const page::PageRuns& runs,
              RestWriter& writer, const std::function<const common::StaveMetrics*(int stave)>& metricsOf = {});

std::string dump(const RestToWrite& r);

}  // namespace recognition::notes
