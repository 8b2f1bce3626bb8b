// A tie from a note to the next note of its pitch, placed and shaped in the model so that the
// score view, the file imports and the score passes share one placement.
#pragma once

#include <array>

namespace model {

class ScoreModel;

// Sides of a tie's curve: arched above or below the notes.
inline constexpr int kTieAbove = 0;
inline constexpr int kTieBelow = 1;
inline constexpr int kTieByPlace = -1;  // below for a note under the middle line, else above

// Ties the note at `startNote` of row 0's staff to the next note of the same step: in a later
// column of the staff, else in the opening measure of the same part staff in the next system (of
// this page or the first of the next), whose end then starts after that staff's opening signs.
// A note that already starts a tie counts as tied. 1 when tied, 0 when there is no such note or
// the staff had no room (nothing changed then). A given `endNote` (a later note of the staff,
// on another step where a note is tied to its enharmonic respelling) is tied instead of
// searching.
int InsertTieToNextNote(ScoreModel& model, int startNote, int side, int endNote = -1);
// `endNote` for a note whose voice does not go on in its staff: the tie goes on into the next
// system without looking for a partner among the staff's other voices.
inline constexpr int kTieIntoNextSystem = -2;

// The tie partner search over the notes of row 0's staff, walked column by column, stem by stem:
// from the note at `startNote`, the next note on its staff step in its voice, or, in a column
// where its voice has none, the last such note of another voice (`counters`, one per voice,
// passes over the notes of voices whose counter or the start voice's is set, counting them). It
// fails at a column where the start's voice goes on without the pitch, beyond the measure after
// the start's, and after 32 steps. With `sameVoice` other voices are passed over. 1 with the note
// in `found`, else 0.
int FindNextSamePitchNote(ScoreModel& model, int startNote, int& found, std::array<int, 4>& counters, bool sameVoice);

// Shapes the tie or slur record at `first` (or, when `first` is 0, at `second`) of row 0's staff
// from page point (x1, y1) to x2 at the same height, arched below or above; with both, the
// continuation at `second` takes a copy of the shaped record. The shaped offset, or -1.
int ShapeTieCurve(ScoreModel& model, int first, int second, int x1, int y1, int x2, bool below);

}  // namespace model
