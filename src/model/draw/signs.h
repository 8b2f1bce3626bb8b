// Clefs, key signatures and time signatures.
#pragma once

#include "model/painter.h"
#include "model/sign_glyphs.h"
#include "model/staff_metrics.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// Each draws the record at `offset` of the row's staff with the music font selected; 1 when the
// record was handled (drawn, or outside the visible area).
int DrawClef(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
// Cancelling naturals for the part of the old signature the new one drops, then the new one.
int DrawKeySignature(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
// Digits centred in the upper and lower halves of the staff; numerator 0 draws common time
// (denominator 4) or cut time.
int DrawTimeSignature(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);

// The clef glyph of a clef byte at staff-relative x, placed on the staff as a clef record is
// (without its octave mark), in the selected music font.
void DrawClefGlyph(Painter& p, const StaffMetrics& m, int x, int clefByte, Colour colour);
// Where the small 8 of an octave clef (codes 6 to 9) drawn at x stands: the top-left of its
// black box, staff-relative and zoomed, centred over (6, 8) or under (7, 9) the clef glyph. The
// mark goes with the glyph, not with the record's box, which recognition may read narrower.
platform::Point OctaveMarkPosition(Painter& p, const StaffMetrics& m, int x, int clefByte);
// The sharps (key > 0) or flats (key < 0) of a key signature under a clef from staff-relative x,
// in the selected music font; answers the x after the last one.
int DrawKeyAccidentals(Painter& p, const StaffMetrics& m, int x, int clef, int key, Colour colour);

// The key positions live with the clef glyphs; drawing code names them here.
using model::KeyAccidentalPosition;
using model::KeyPosition;
using model::KeyPositionRow;

}  // namespace model::draw
