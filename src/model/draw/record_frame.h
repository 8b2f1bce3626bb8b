// The frame every record drawing routine shares: the record's colour and its device rectangle,
// and the frame highlight; and the drawing of a glyph code in the record's
// colour, font glyphs in the music font the dispatcher selected, text glyphs in font kind 1.
#pragma once

#include <cstdint>

#include "model/painter.h"
#include "model/staff_metrics.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

struct RecordFrame {
    std::uint8_t* record = nullptr;
    Colour colour = 0;
    platform::Rect rect;  // device units
    int anchor = 0;
};

// Fills the frame of the record at `offset`; false when there is no record or its rectangle is
// empty (the routine then answers 1 at once). Draws the frame highlight. A record is drawn even
// when its rectangle lies outside the area being painted: its ink (text longer than the box,
// dots beside a bar line, stems, accidentals) may reach into it. The painter leaves out text and
// glyphs that do not reach the area.
bool BeginRecord(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m, RecordFrame& out);

// A value through the view's zoom (unchanged without one).
inline int ZoomX(const StaffMetrics& m, int v) { return m.zoom ? m.zoom->Scale(v) : v; }

// A glyph code with its black box's top-left at staff-relative (x, y) in `colour`: a font glyph in
// the selected music font, a text glyph in font kind 1 at the zoomed line spacing.
void DrawSymbolGlyph(Painter& p, const StaffMetrics& m, int x, int y, int code, Colour colour,
                     const platform::Rect* clip = nullptr);
// The measured width and height of a glyph code (text glyphs in font kind 1).
platform::Point MeasureSymbolGlyph(Painter& p, const StaffMetrics& m, int code);

}  // namespace model::draw
