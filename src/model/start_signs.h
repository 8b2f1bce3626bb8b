// The opening signs a new score or score part gets on its empty staves: the clefs of its system
// type, a single bar line at both ends of every system, and common time at its start.
#pragma once

namespace model {

class ScoreModel;

// The start clefs of system type `kind` (0 solo, 1 piano, 2 SA/TB, 3 duet, 4 custom: every staff
// the treble clef) at the start of every staff of row 0's system, each laid out. Row 0 is put
// back. 1.
int SetStartClefsOfSystem(ScoreModel& model, int kind);
// The same for every system of every page of row 0's score part. 1.
int SetStartClefsEverySystem(ScoreModel& model, int kind);
// A single bar line at both ends of row 0's system, in every staff. Row 0 is put back. 1.
int RelayoutEdgeBarlines(ScoreModel& model);
// The same for every system of every page of row 0's score part. 1.
int RelayoutEdgeBarlinesEverywhere(ScoreModel& model);
// Common time at the start of the first system of row 0's score part, in every staff. Row 0 is
// put back. 1.
int InsertDefaultTimeSignature(ScoreModel& model);

}  // namespace model
