// The in-place editor's marks on the line it edits, for texts and lyrics alike: a grey box under
// the line, the selection on a dark fill, and the caret.
#pragma once

#include <QString>

#include "model/painter.h"

namespace model {
class CScoreTextEditor;
}

namespace model::draw {

inline constexpr Colour kEditedTextBackground = 0xD0D0D0;
inline constexpr Colour kSelectedTextBackground = 0x2F2F2F;

// Before the text: the box, the selection's fill and the caret of the editor's line, whose
// characters `line` are drawn with their top-left corner at (x, y), `height` high, in the
// painter's selected font and text colour.
void DrawEditedLineMarks(Painter& p, const CScoreTextEditor& ed, const QString& line, int x, int y, int height);
// After the text: the selected characters again in the inverted text colour.
void DrawEditedLineSelection(Painter& p, const CScoreTextEditor& ed, const QString& line, int x, int y);

}  // namespace model::draw
