// Pages and systems: the page header (title, composer, the score's tempo mark, staff names), the
// systems with their staff lines, braces and brackets, the records of every staff and the
// controllers over them, and the page number. Coordinates are page dots through the view's zoom;
// the painter's origin places the page.
#pragma once

#include <cstdint>

#include "model/painter.h"
#include "model/staff_metrics.h"
#include "platform/zoom_ratio.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// Draws the page at which cursor row `row` stands (when it stands at no page, row 0's page). The
// row's position is restored afterwards. While the application's tempo-mark-only bit is set, the
// page drawn writes only the score's tempo mark (over its old box) and the first system's staff
// names, and clears the bit. Answers 1.
int DrawPage(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom, bool fillCurrentSystem);
// The system at which the row stands; the row is left on its last staff.
int DrawSystem(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom, bool fillCurrentSystem);
// The lines of the row's staff with the line count of staff size `sizeIndex`; with `moveTo` at
// (x, y) and without the visibility test. 0 when the row has no staff or it is not visible.
int DrawStaffLines(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom, int sizeIndex,
                   bool withControllerBand, bool moveTo, int x, int y);
// Braces, their hooks and grand-staff braces left of the row's system; the row is left on its
// last staff.
int DrawSystemBrackets(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom);
// The score's tempo mark above the row's staff when the score has a tempo and the staff's top is
// at least 151 dots down the page.
int DrawScoreTempoMark(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom, int dx, int dy);
// The staff at the packed `position` drawn into `rect` for the controller window laid over it:
// the rectangle filled with the score's background, the staff's lines centred in the staff part
// of the controller band (the rest is the band's room above and below) and the staff's records on
// them. Row 0 is put back afterwards. 0, with only the background filled, when the position names
// no staff.
int DrawControllerStaff(ScoreModel& model, Painter& p, const platform::Rect& rect, std::uint32_t position,
                        const platform::ZoomRatio& zoom);

}  // namespace model::draw
