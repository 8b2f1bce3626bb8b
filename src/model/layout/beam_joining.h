// Beam joining at note entry: a new beamed stem joins the beam of a neighbouring column of its
// voice or gets a beam of its own, and a beam's continuation records are renumbered, marking the
// stems on both sides of a bar line the beam crosses.
//
//   "beam" (24)  box, link id 16, stem count 18, byte 19 levels (2 for a new beam)
//   "bea~" (12)  link id 8, the beam's stem count 10, index in the beam 11 (1: second stem)
//   "stem" byte 19 voice, 20 beam levels (high: arriving, low: leaving), 31 bar-line marks
//          (0xF0 the beam arrives across a bar line or starts before it, 0x0F it leaves across one)
//
// Each function works on a row standing at the new stem's column, keeps that row's position
// (its record slot is put back, with offsets behind a shrunk or grown record moved along) and
// takes a null context for the current score.
#pragma once

#include <cstdint>

#include "store/score_header.h"

namespace model {

class CColumnCursor;

// Among the beamed stems of the column whose voices are not skipped, the one nearest the new
// stem (by the new stem's box bottom against the candidate's end on the same side); null when
// none, else the record with its offset in `outOffset`.
std::uint8_t* FindBeamPartnerStem(CColumnCursor& column, const std::uint8_t* newStem, const int* skipVoices,
                                  int skipCount, int* outOffset);
// For a new stem whose 24-byte "beam" record is at `offset`: joins the beam of the next column's
// partner stem (the new stem then leads it) or makes a one-stem beam. Answers the offset of the
// new stem's group record afterwards.
int JoinFollowingBeam(store::ScoreContext* score, int row, int offset, int newStem, bool stopAtBarLine);
// For a new stem whose 12-byte "bea~" record is at `offset`: continues the beam of the previous
// column's partner stem, or turns into a one-stem beam arriving from the left. Answers the offset
// of the new stem's group record afterwards.
int AttachBeamSegment(store::ScoreContext* score, int row, int offset, int newStem, bool stopAtBarLine);
// Renumbers the continuations of the beam at `beamOffset`, stretches its box over its stems and
// marks bar-line crossings. Answers the number of continuations numbered.
int RenumberBeamSegments(store::ScoreContext* score, int row, int beamOffset);

}  // namespace model
