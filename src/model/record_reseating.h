// Keeping a staff's record stream in x order after a drag. Drawing, hit tests and the MIDI of
// a staff read records in stream order, so a mark dragged past a note, or a note column dragged
// past a dynamic, is moved to the place its new x calls for. Offsets are those of the row's
// staff stream ('sbeg' at 0).
#pragma once

namespace model {

class ScoreModel;

// Moves the run of `count` records starting at `from` so that it stands before the record at
// `to` (to < from), or ends just before it (to > from). The bytes are exchanged in place, and
// the row's record slot follows the records it pointed at. False when refused: count <= 0,
// from or to <= 0, `to` not a record start, the run running into 'send', or nothing to move
// (`to` inside the run or just after it).
bool MoveRecordRun(ScoreModel& model, int row, int from, int to, int count);

// Moves the full or end record at `offset` to its place in x order, passing over the staff's
// opening signs and group records. `partner` is the offset of a 'pedd' whose 'ped^' this is
// (its x is relative to its begin), or -1. With `recreateMidi` the staff's MIDI is made again
// when the record moved. The record's new offset, 0 when it did not move, -1 for records that
// keep their place (arpeggios, group records, end records other than 'ped^').
int ReseatRecordByX(ScoreModel& model, int row, int offset, int partner, bool recreateMidi);

// After a note column (with its stems, notes, beams, tuplets, ties and arpeggio) moved
// sideways: moves the group to its place in x order among the unordered records it passed,
// then reseats every slur (its end first). False when `column` is no column.
bool ReseatMovedColumn(ScoreModel& model, int row, int column);

}  // namespace model
