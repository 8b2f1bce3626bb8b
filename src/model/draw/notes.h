// Note columns and their stems: rests, note heads with ledger lines, accidentals and dots, stems
// and flags, and the articulations of a stem.
#pragma once

#include <cstdint>

#include "model/painter.h"
#include "model/staff_metrics.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// A column record ("vrte" or "grcn") and every shown stem of it.
int DrawNoteColumn(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
// One "stem" (a chord or, with byte 18 = 0, a rest) with its notes, moved by (dx, dy) device
// units; `grace` for the stems of a grace column.
int DrawNote(ScoreModel& model, int row, Painter& p, int stem, const StaffMetrics& m, int dx, int dy, bool grace);
// One note head with its black box at the head's place for the stem line x (staff-relative
// zoomed); the head's rectangle (staff-relative) goes to `out`.
void DrawNoteHeadGlyph(const std::uint8_t* note, Painter& p, const StaffMetrics& m, int glyph, int x,
                       platform::Rect& out, int dx, int dy);
// The rectangle DrawNoteHeadGlyph gives a head, without drawing it.
platform::Rect NoteHeadRect(const std::uint8_t* note, Painter& p, const StaffMetrics& m, int glyph, int x);
// For a note drawn on the next (flag 0x10) or previous (0x20) staff: lines from its head to the
// heads of the neighbouring stems of its voice, solid or dotted by the document option. 1 when
// lines were drawn.
int DrawNoteConnectingLines(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
// One ledger line at a staff position under or over a head rectangle (staff-relative).
void DrawLedgerLine(Painter& p, const StaffMetrics& m, const platform::Rect& head, int position, Colour colour, int dx,
                    int dy);
// The marks of a stem (staccato, tenuto, accents, fermata, ornaments, tremolo, bowings) stacked
// away from the staff on their sides.
void DrawStemArticulations(Painter& p, const std::uint8_t* stem, int stemSideX, const StaffMetrics& m, int dx, int dy);

// The glyphs of a duration code: head, up flag (-1 none) and rest; grace heads and flags with
// `grace`.
struct DurationGlyphSet {
    int head;
    int flag;
    int rest;
};
DurationGlyphSet GlyphsOfDuration(int code, bool grace);
// The glyph of an accidental code (note byte 12); the grace-size glyph with `grace`.
int AccidentalGlyph(int code, bool grace);

}  // namespace model::draw
