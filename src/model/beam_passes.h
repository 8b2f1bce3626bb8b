// The beam passes that run after an edit of a staff: a beam group may not run through a bar line,
// and a group that lost its first stem or all but one of its stems is no group any more. Each
// works on the current staff of a cursor row and lays out again the columns it touched.
#pragma once

namespace model {

class ScoreModel;

// Cuts every beam group of the row's staff that runs through a bar line into groups that do not;
// the number of cuts made.
int SplitBeamsAtBarlines(ScoreModel& model, int row);
// Joins groups cut at bar lines again while beams are kept across bar lines (the view option
// "Do Not Break"); true when it joined any. The cut marks its two halves while the option is on,
// so only groups that were one are joined.
bool JoinBeamsAcrossBarlines(ScoreModel& model, int row);
// Removes the beam continuations whose group has no first record (their stems become plain
// flagged stems) and lays out again the groups left with a single stem. The number of stems
// unbeamed.
int CleanUpBeams(ScoreModel& model, int row);
// The three passes above over every staff of every system of row 0's score part, as after a
// change of the "Do Not Break" option; row 0 is put back. The number of staves changed.
int RebeamScorePart(ScoreModel& model);

}  // namespace model
