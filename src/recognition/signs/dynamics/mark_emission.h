// Pedal and dynamic marks found on a page into the score: one record per mark in the staff of its
// stave ('pedl' with the value of its kind, 1 press, 0 release; 'dyns' with the dynamic code and
// the code's velocity).
#pragma once

#include <vector>

#include "platform/geometry.h"
#include "recognition/signs/dynamics/dynamic_kinds.h"
#include "recognition/signs/dynamics/pedal_kinds.h"

namespace model {
class ScoreModel;
}

namespace recognition::signs {

struct PedalMark {
    int stave = 0;  // page stave index = staff of the row's page
    Rect box;       // page pixels
    int distance = 0;  // to the kind's prototype, for the trace
};

// Writes the marks of one kind, by stave and, within a stave, from right to left; the row stands
// on the page they were found on. A mark whose staff cannot be selected or whose record cannot be
// inserted is left out. Returns the records written.
int emitPedalMarks(model::ScoreModel& model, int row, const PedalKind& kind, std::vector<PedalMark> marks);
// The same for the marks of a dynamic kind.
int emitDynamicMarks(model::ScoreModel& model, int row, const DynamicKind& kind, std::vector<PedalMark> marks);

}  // namespace recognition::signs
