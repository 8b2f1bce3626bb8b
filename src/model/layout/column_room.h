// Room for accidentals after an edit that added or moved them: a transposition, an accidental
// entered from the palette.
#pragma once

namespace model {

class ScoreModel;

// MakeRoomForColumns over row 0's system (row 0 on a staff), then every note column and beam group
// of the system's staves laid out again where the re-spacing left it. Row 0 keeps its staff and
// record position. 1 when anything moved, else 0 (nothing was touched).
int MakeRoomInSystem(ScoreModel& model);

}  // namespace model
