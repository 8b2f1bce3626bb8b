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

// From the first system of the score part, the reference keys by part staff are the first
// system's opening key signatures (flag 0: the first staff's for every part staff). In each system
// every staff's opening key signature, or the opening of a system without any, takes its part
// staff's reference; at a later key signature every staff takes the reference again, after a key
// that differs from it became the reference (flag 1: each part staff's own, within its system;
// flag 0: the first staff's for all and for the systems after); a later key repeating the
// reference goes. With flag 1 each system's opening keys are the next system's references. The
// number of key signatures removed plus the steps that inserted.
int UnifyKeySignatures(ScoreEngine& engine, int flag);

// A whole rest in every measure whose bar lines (or opening signatures) enclose nothing over more
// than the staff's height. Flag 1: from the first system of the score part; flag 0: from the
// current system. The number of rests inserted.
int InsertRestsInEmptyMeasures(ScoreEngine& engine, int flag);

// Whether the score holds signatures worth unifying after recognition: a second time signature
// on the first staves of the systems (or a first one after two bar lines), or key signatures
// that disagree within a part staff. Reads the blocks only; no cursor row moves.
bool NeedsSignatureUnification(ScoreEngine& engine);

}  // namespace model
