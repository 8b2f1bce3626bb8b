// The measures a staff of the score spans, as the tempo controller binds a staff: the first and
// last measure number its bar lines give, widened by one at either end when notes stand before
// the first or after the last bar line, and whether a ritardando or accelerando begins on it.
#pragma once

namespace store {
struct ScoreContext;
}

namespace playback_ui {

struct StaffBarRange {
    int first = -1;  // -1: the staff has no bar line
    int last = -1;
    bool rampBegins = false;
};

// Walks the records of the row's current staff (the row's record slot is left on 'sbeg').
StaffBarRange ComputeStaffBarRange(store::ScoreContext& ctx, int row);

}  // namespace playback_ui
