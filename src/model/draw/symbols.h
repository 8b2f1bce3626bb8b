// The signs of a staff other than notes, clefs, keys, times and bar lines: repeat and navigation
// marks, tempo words, dynamics, metronome marks, pedal lines, arpeggios, the single marks of the
// palette (fingerings, bowings, breath marks, pedal marks) and the text-and-dashes lines (ottava,
// rit., accel., cresc.).
#pragma once

#include "model/painter.h"
#include "model/staff_metrics.h"
#include "store/record_types.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// Each answers 1 when the record was handled (drawn or outside the visible area) unless said.
int DrawRepeatMark(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
int DrawTempoWord(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
int DrawDynamic(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
// The metronome mark's own drawing's answer; 0 when the record has no data.
int DrawTempoMark(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
// 1 only when a line was drawn (style 16 notched, 32 with a diagonal end).
int DrawPedalLine(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
int DrawArpeggio(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
// A record of the single-mark tags; 0 when its subtype has no glyph.
int DrawSingleMark(store::TagWord tag, ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);
// A begin record of the line-symbol tags with its end; 0 when not drawn.
int DrawTextLineSymbol(store::TagWord tag, ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m);

bool IsSingleMarkTag(store::TagWord tag);
bool IsLineSymbolTag(store::TagWord tag);
// The glyph of a record kind and subtype in the palette tables; -1 when it has none.
int PaletteGlyphOf(store::TagWord tag, int subtype);

}  // namespace model::draw
