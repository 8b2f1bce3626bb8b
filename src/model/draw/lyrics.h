// Lyrics: the syllables of the column texts of a staff, one row per verse below the staff, centred
// under their columns, with hyphens, hyphen dashes and extender lines between them and at the end
// of the staff.
#pragma once

#include <string>
#include <vector>

#include "model/painter.h"
#include "model/staff_metrics.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// The verse slots a staff keeps; lines of a column text beyond them are not drawn.
inline constexpr int kVerseSlots = 8;

// One line of a stored score text: its characters and its style byte (low four bits the lyric
// connector code, bit 0x10 a syllable aligned left).
struct ScoreTextLine {
    std::string text;
    int style = 13;
};
// The lines of a stored text: each line is the byte 4, a style byte and its characters; an old
// text beginning with a separator 1, 2 or 3 has each separator read as a line of style 13, 14 or
// 15. An empty text, or one empty line of code 13, has no lines.
std::vector<ScoreTextLine> ParseScoreText(const char* stored);

// Draws the lyrics of the row's staff. 1, or 0 when a lyric font cannot be selected. The text
// colour, alignment, background mode and font in force before are put back.
int DrawStaffLyrics(ScoreModel& model, int row, Painter& p, const StaffMetrics& m);

}  // namespace model::draw
