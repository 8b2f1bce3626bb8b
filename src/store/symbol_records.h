// The single symbol records a user places with the palettes: dynamics, tempo words, navigation
// marks, metronome marks, clefs and key and time signatures, found, changed and deleted at a page
// point on row 0's staff. New dynamics and tempo words take their velocity and beats per minute
// from record_defaults.h.
//
// Results: the record's offset, or -1 (nothing changed).
#pragma once

#include "platform/geometry.h"
#include "store/record_defaults.h"
#include "store/score_header.h"

namespace store {

// The record of the type in row 0's staff whose box holds the point, or null.
std::uint8_t* FindRecordOfTypeAtPoint(ScoreContext& ctx, int recordType, platform::Point pagePoint);
// Deletes it; a point whose x is 0xFFFF (and y is not) names the record by its offset in y.
int DeleteRecordOfTypeAt(ScoreContext& ctx, int recordType, platform::Point pagePoint);

int InsertDynamic(ScoreContext& ctx, platform::Point pagePoint, int code);
int SetDynamicAt(ScoreContext& ctx, platform::Point pagePoint, int code);
int DeleteDynamicAt(ScoreContext& ctx, platform::Point pagePoint);
int InsertTempo(ScoreContext& ctx, platform::Point pagePoint, int code);
int SetTempoWordAt(ScoreContext& ctx, platform::Point pagePoint, int code);
int DeleteTempoWordAt(ScoreContext& ctx, platform::Point pagePoint);
// The measure-repeat sign (code 10) only in a measure without notes and without another one.
int InsertRepeatMark(ScoreContext& ctx, platform::Point pagePoint, int code);
int SetRepeatMarkAt(ScoreContext& ctx, platform::Point pagePoint, int code);
int DeleteRepeatMarkAt(ScoreContext& ctx, platform::Point pagePoint);
int DeleteTempoMarkAt(ScoreContext& ctx, platform::Point pagePoint);

int SetClefAt(ScoreContext& ctx, platform::Point pagePoint, int clefCode);
int DeleteClefAt(ScoreContext& ctx, platform::Point pagePoint);
// Changes, deletes (count 0 where no key was in force: result 0) or inserts a key signature.
int SetKeySignatureAt(ScoreContext& ctx, platform::Point pagePoint, int kind, int count);
// The same with the staff's signatures not updated and the system not aligned: for a caller that
// makes several edits and does both once after them.
int SetKeySignatureRecordAt(ScoreContext& ctx, platform::Point pagePoint, int kind, int count);
// The key or time signatures at the point's x in every staff of row 0's system.
int DeleteKeySignatureAllStaves(ScoreContext& ctx, platform::Point pagePoint);
int DeleteTimeSignatureAllStaves(ScoreContext& ctx, platform::Point pagePoint);
int ReplaceTimeSignatureAllStaves(ScoreContext& ctx, platform::Point pagePoint, int numerator, int denominator,
                                  int symbolFlags);

// After a clef of row 0's staff at `offset` (negated for a deleted one) was inserted, changed or
// deleted: the MIDI of the staves whose notes reach into the staff, in its system and in the
// following ones up to the next clef of its staff line (to the end of the score part without
// one). Nothing while MIDI sync is off; the number of staves rebuilt.
int RefreshNeighboursOfClef(ScoreContext& ctx, int offset);
// After a clef change: in each system after (page, system) up to and including (end page, end
// system) of the row's score part, the staff with the part-staff key rebuilds the MIDI of its
// neighbours above and below whose notes reach into it. The row is put back where it was; the
// number of staves rebuilt.
int RefreshCrossStaffNeighbours(ScoreContext& ctx, int row, int system, int page, int endSystem, int endPage,
                                int partStaffKey);

}  // namespace store
