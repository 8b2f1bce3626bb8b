// The marks playback follow leaves in the score on screen: the notes sounding now and the lyric
// syllable last sung, both read from the score's PlayNoteQueue. Paper, PDF and exported pictures
// never show them (they are drawn on the whole-score row or to a printer).
#pragma once

#include "model/painter.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// Colour of sounding notes and the marked syllable (0x00BBGGRR): an orange red that stands out
// from black notes and from the magenta of selected ones.
inline constexpr Colour kPlayingColour = 0x0030E0;

// Whether the stem at `stem` on the row's staff sounds now.
bool IsStemSounding(ScoreModel& model, int row, const Painter& p, int stem);
// The lyric line marked under the column at `column` of the row's staff, -1 when none.
int MarkedLyricLine(ScoreModel& model, int row, const Painter& p, int column);

}  // namespace model::draw
