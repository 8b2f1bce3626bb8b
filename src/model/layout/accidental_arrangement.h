// Accidentals of one column placed so that they do not overlap: later entries move left of the
// earlier ones they meet.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace model {

struct AccidentalEntry {
    std::uint8_t* note = nullptr;  // the "not~" record; its bytes 16-17 receive the offset
    platform::Rect box;            // staff-relative, unscaled
    int stemX = 0;
};
using AccidentalList = std::vector<AccidentalEntry>;

// Places the entries in order, each clear of the earlier ones (with the "align equal accidentals"
// option an entry for the same step and kind as an earlier one takes that one's x; with the
// interleaved order every third entry first swaps with the one two before it), stores each
// note's accidental offset (stem x - box left) and answers the union of the boxes.
platform::Rect ArrangeAccidentals(AccidentalList& list, int columnLeft);

}  // namespace model
