// Tuplets printed once and implied after: the shape of a written tuplet (its stems' values, rests
// and beaming) and the runs of columns of a measure that have it.
#pragma once

#include <vector>

#include "recognition/signs/spanners/measure_timing.h"
#include "store/block_layouts.h"

namespace recognition::signs::spanners {

struct NoteValue {
    bool rest = false;
    int code = 0, dots = 0;
    bool operator==(const NoteValue&) const = default;
};

// A written tuplet as a pattern: its stems' values in order, whether its notes are one beam group
// of their own, its ratio, and where it stands (page stave, x in the staff).
struct Shape {
    std::vector<NoteValue> values;
    bool beamed = false;
    int shown = 0, inTimeOf = 0;
    int stave = 0, x = 0;
};

NoteValue valueOf(store::StaffBlockRef b, int stem);
// The beam group (its link id) of a stem, -1 when it has none.
int beamOf(store::StaffBlockRef b, int stem);
// The notes of the stems (rests left out) are one beam group and all of it.
bool ownBeamGroup(store::StaffBlockRef b, const std::vector<int>& stems);
// The tuplets written on the staff (page stave `stave`), as shapes, appended to `shapes`.
void collectShapes(store::StaffBlockRef b, int stave, std::vector<Shape>& shapes);
// The runs of columns of the measure between the records `start` and `end` of page stave `stave`
// that have one of the shapes (longest first), in no tuplet and after the tuplet they repeat, left
// to right and not overlapping, as tuplets of their shape. A run may open with a note where the
// shape opens with a rest of its value, or the other way round, when it would not last whole beats
// of `meter` as printed and does as the tuplet.
std::vector<TupletTrial> runsOfShapes(store::StaffBlockRef b, int start, int end, int stave, const std::vector<Shape>& shapes,
                                      const Meter& meter);

}  // namespace recognition::signs::spanners
