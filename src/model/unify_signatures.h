// Whole-score tidying of a recognised score: the same opening clefs from system to system, the
// same time signature in every staff, and whole rests in measures left empty. Each works on row
// 0 of the engine's context from a start system to the end of its score part and leaves row 0
// where it was; the caller holds the undo step and rebuilds the MIDI afterwards.
#pragma once

namespace model {

class ScoreEngine;

// Flag 1: from the first system of the score part, each system opening with the clef in force at
// the end of the one before; flag 0: from the current system, clef changes deleted. Every staff
// gets an opening clef. With `onlyStaff`, a staff of the current system, only the staves of its
// part staff are unified, so a clef set on one staff leaves the others' clef changes alone. The
// number of clefs inserted, changed or deleted.
int UnifyClefs(ScoreEngine& engine, int flag, int onlyStaff = -1);

// From the first system of the score part: the first staff's time signatures become every
// staff's, and a score part without one opens with common time (numerator 0, denominator 4).
// The flag is kept for the caller's dialog; both values work alike. The number of time
// signatures inserted.
int UnifyTimeSignatures(ScoreEngine& engine, int flag);

// From the first system of the score part: every staff carries the key signature in force for
// its part staff. Flag 1: the references are the first system's opening key signatures, one per
// part staff, and a later key change in a staff becomes that part staff's reference; flag 0: the
// first staff of each system decides for every staff, at the opening and at each change. A
// staff missing the key in force gets it, a differing one is replaced, a repeated one goes. The
// number of key signatures inserted or removed.
int UnifyKeySignatures(ScoreEngine& engine, int flag);

// A whole rest in every measure whose bar lines (or opening signatures) enclose nothing over more
// than the staff's height. Flag 1: from the first system of the score part; flag 0: from the
// current system. The number of rests inserted.
int InsertRestsInEmptyMeasures(ScoreEngine& engine, int flag);

}  // namespace model
