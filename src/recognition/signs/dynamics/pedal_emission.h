// Pedal marks found on a page into the score: one 'pedl' record per mark in the staff of its
// stave, with the value of its kind (1 press, 0 release).
#pragma once

#include <vector>

#include "platform/geometry.h"
#include "recognition/signs/dynamics/pedal_kinds.h"

namespace model {
class ScoreModel;
}

namespace recognition::signs {

struct PedalMark {
    int stave = 0;  // page stave index = staff of the row's page
    Rect box;       // page pixels
};

// Writes the marks of one kind, by stave and, within a stave, from right to left; the row stands
// on the page they were found on. A mark whose staff cannot be selected or whose record cannot be
// inserted is left out. Returns the records written.
int emitPedalMarks(model::ScoreModel& model, int row, const PedalKind& kind, std::vector<PedalMark> marks);

}  // namespace recognition::signs
