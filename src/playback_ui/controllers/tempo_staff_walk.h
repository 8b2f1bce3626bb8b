// The tempo controller's one pass over a staff's records. Its anchors (bar lines, columns and the
// staff's end) tie musical time to x; between them the walk
// - derives points from the staff's tempo words, metronome marks and ritardando/accelerando
//   lines into the buffer's working list (derive),
// - places the working list's points on the staff's x axis as a display curve (display),
// - turns the user points of an edited curve back into working entries (commit).
// Times are column time units (a column's tick); a measure's length comes from the time
// signature in force, the staff's opening length being the caller's.
#pragma once

#include <cstdint>

namespace store {
struct ScoreContext;
}

namespace playback_ui {

class CGrCtTempoBuffer;
class CGrCtCurve;

// What the walks need of one staff: the row on it, its width (staff rect right - left), its
// bar range (the first and last measure, `ComputeStaffBarRange`) and its opening measure length.
struct TempoStaff {
    int row = 0;
    int width = 0;
    int firstMeasure = -1;
    int lastMeasure = -1;
    std::uint32_t measureLength = 0;
};

// Column ticks of a whole note: a 4/4 measure is 384.
inline constexpr std::uint32_t kTempoTicksPerWhole = 384;

// Adds the derived points of the staff's tempo sources whose time falls in measures
// [first, end) (no bounds when first < 0): kind 2 for words and marks, a ramp of kind 1 points
// and its closing point for each ritardando or accelerando, flagged with the part-staff
// reference and the caller's flag. The buffer's measure index is rebuilt unless `reindex` is
// clear (a walk over every staff rebuilds it once at its end).
void DeriveStaffTempoPoints(store::ScoreContext& ctx, const TempoStaff& staff, CGrCtTempoBuffer& buffer, int staffRef,
                            bool callerFlag, int first = -1, int end = -1, bool reindex = true);

// The index the display walk starts from: the entry before the first one at or after the
// staff's first measure (0 at the latest).
int TempoStartIndex(const CGrCtTempoBuffer& buffer, int firstMeasure);

// Fills the curve (cleared first) with the working entries from `startIndex` placed on the
// staff: derived points at their source's x, ramp points spread over their line's box, every
// other point at the x its time interpolates to between the anchors around it. The curve's
// default value is the tempo in force before the staff. The placed count.
int PlaceStaffTempoPoints(store::ScoreContext& ctx, const TempoStaff& staff, const CGrCtTempoBuffer& buffer,
                          int startIndex, CGrCtCurve& curve);

// Replaces the entries of measures [first, last) by the curve's user points, each at the time
// its x interpolates to (a point on an entry's time gives that entry its value when it was
// changed); then writes the user points into the score's tempo block. False when the block
// cannot take them (the score keeps its block).
bool CommitStaffTempoCurve(store::ScoreContext& ctx, const TempoStaff& staff, CGrCtTempoBuffer& buffer,
                           const CGrCtCurve& curve);

}  // namespace playback_ui
