// Beam Notes: the selected notes of each staff are joined into beam groups. Every beam group
// touching the selection is dissolved first (with its unselected stems); then the consecutive
// selected stems of eighths and shorter are beamed, normal notes and grace notes each in their
// own lane; a quarter or longer, a selected bar line or the staff's end closes a group.
#pragma once

#include "platform/fraction.h"

namespace model {

class ScoreModel;

// The number of beams a duration code carries: 1 for an eighth (5) up to 6 for a 1/256 (10);
// 0 for longer notes, which cannot be beamed.
int BeamCountOfDuration(int code);

// Over every staff holding a selection (every staff of a wholly selected system) of row 0's
// score part; row 0 comes back. The number of stems beamed, or -1 when a staff failed.
int BeamNotes(ScoreModel& model);

// Row 0's staff only: the number of stems beamed, or -1 without a staff. `wholeStaff` takes
// every stem as selected.
int BeamSelectedNotes(ScoreModel& model, bool wholeStaff);
// Dissolves every beam group that holds a selected stem of row 0's staff: the groups removed.
int UnbeamSelected(ScoreModel& model);

// The duration of the stem at `stem` on the row's staff, with the factors of the tuplets it
// belongs to; not reduced (a double-dotted half in a triplet is 14/24).
platform::Fraction StemDurationWithTuplets(ScoreModel& model, int row, int stem, platform::Fraction measure);

}  // namespace model
