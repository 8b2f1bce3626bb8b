// Beams with the stems under them, trills and hairpins. Coordinates are zoomed and relative to
// the staff's top-left corner unless said.
#pragma once

#include <cstdint>

#include "model/painter.h"
#include "model/staff_metrics.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// One beam group from its "beam" record with the stems under it. 1 when drawn or outside the
// visible area; 0 when the beam line or the group's first stem is missing.
int DrawBeam(ScoreModel& model, int row, Painter& p, int beam, const StaffMetrics& m);
// The stem at line x under a beam line (x1, y at x1, x2, y at x2); `extra` lengthens a stem that
// points against the group's first stem by the height of the stack.
void DrawBeamedStem(Painter& p, int x, const platform::Rect& line, const std::uint8_t* stem, const StaffMetrics& m,
                    Colour colour, bool grace, int extra);
// Beam `level` between x1 and x2, drawn from the outer edge toward the notes, moved by dx.
void DrawBeamSegment(Painter& p, int level, int x1, int x2, const platform::Rect& line, bool up,
                     const StaffMetrics& m, bool grace, int dx);
int DrawTrill(ScoreModel& model, int row, Painter& p, int trill, const StaffMetrics& m);
int DrawHairpin(ScoreModel& model, int row, Painter& p, int hairpin, const StaffMetrics& m);

}  // namespace model::draw
