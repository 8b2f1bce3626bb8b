// The setup section of a parsed NIFF file read into a new score: its parts (instruments), title
// and composer, and its fonts as text styles.
#pragma once

#include <vector>

#include "niff/niff_parser.h"

namespace model {
class ScoreModel;
}

namespace niff {

// Appends one instrument per "part" chunk (name cut to 25 characters, abbreviation to 11, the
// transposition), and takes the title from INAM and the composer from IART (cut to 47; a later
// item overwrites an earlier one). False when the part table is full before the parts end.
bool ImportNiffParts(const CNiffParser& parser, model::ScoreModel& score);

// The text style of each "fntd" chunk, in order: an equal style of the score (height, bold,
// italic, underline, face) or a new one. NIFF sizes are twentieths of a point; the style height
// is size x -0.05, the negative height selecting the character height.
std::vector<int> ImportNiffFonts(const CNiffParser& parser, model::ScoreModel& score);

}  // namespace niff
