// How far the ties of notes reach, which sets the undo level of an edit that deletes them: a
// tie into the following system needs both systems recorded (256), one from the preceding
// system the preceding and the current system (-256: the edit starts one system back), ties
// both ways the whole score (32); a single stem without reach needs its staff (512), a selection
// without reach its system (128).
#pragma once

#include <cstdint>

#include "store/score_header.h"

namespace store {

inline constexpr int kReachNone = 512;
inline constexpr int kReachNextSystem = 256;
inline constexpr int kReachPreviousSystem = -256;
inline constexpr int kReachBothWays = 32;
inline constexpr int kReachSelection = 128;

// The reach of one note record: kReachNone for null, another kind or a note whose ties stay in
// its system.
int NoteTieReach(const std::uint8_t* record);
// A running reach combined with one more: kReachNone leaves it, reaches both ways give
// kReachBothWays, anything else replaces it.
int CombineTieReach(int running, int reach);
// The reach of the notes of the stem at `offset` of the block (kReachNone when no 'stem' stands
// there). The walk passes the stem's beam, tuplet and tie records.
int StemTieReach(StaffBlockRef block, int offset);
// The reach of the selected stems of every staff of the row's system, from kReachSelection; it
// stops at kReachBothWays. No row moves; kReachSelection for a row without a system.
int SelectionTieReach(ScoreContext& ctx, int row);

}  // namespace store
