// Record groups (a column holds stems, a stem its attachments and notes, a note its ties), the
// voices of stems, and the geometric questions of the mouse tools: which staff step, column,
// stem or note head lies under a point.
//
// Group lengths take the record and a limit, the 'send' record of its stream: no group reaches
// it, so a damaged length or count can never lead a walk out of the stream.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "store/score_header.h"

namespace store {

// Byte lengths of a group starting at its head record; 0 when the record is not of that kind.
//   note group:   "not~" and the "tieb"/"tie-" records right after it
//   stem group:   "stem", its attachments ("beam", "bea~", "tupl", "tup~", "tieb", "tie-"), then
//                 when it has notes any records up to its first "not~" and its note groups
//   column group: "vrte"/"grcn", any records up to its first "stem", then its stem groups
int NoteGroupLength(const std::uint8_t* record, const std::uint8_t* limit);
int StemGroupLength(const std::uint8_t* record, const std::uint8_t* limit);
int ColumnLength(const std::uint8_t* record, const std::uint8_t* limit);

// The "beam" or "bea~" record among a stem's attachments (tuplet and tie records may come first)
// and its type index in `type`; -1 (and `type` -1) when the stem has none.
int StemBeamRecord(StaffBlockRef block, int stem, int& type);

// next = 0 selects the first stem of the slot's column, any other value the stem after the
// slot's stem; answers the stem offset (the current record) or kNone. A failed step may leave
// the slot's stem past the last group.
int SelectStem(ScoreContext& ctx, int row, int next);
// The same for the notes of the slot's stem; a rest clears the slot's note and answers kNone.
int SelectNote(ScoreContext& ctx, int row, int next);

// Stores the voice byte in byte 19 of a new stem and counts the stem in the staff header's
// counter of voice (byte & 3). Without a block only the byte is stored; without a record nothing.
void AssignRecordVoice(StaffBlockRef block, std::uint8_t* record, std::uint8_t voiceByte);
// Moves a counted stem to another voice: its old counter goes down (never below 0), the new one up.
void ChangeRecordVoice(StaffBlockRef block, std::uint8_t* record, std::uint8_t voiceByte);

// The staff step (128 the bottom line, one per half line space) of a staff-relative point on the
// row's staff, rounded half away from zero and wrapped to a byte.
int StaffStepAtPoint(ScoreContext& ctx, int row, platform::Point point);
// The step of a page point for note entry on row 0, measured against the staff above or below
// when the point lies in it or while `staffFlag` (0, 0x10 staff below, 0x20 staff above) still
// names it; the flag is updated. Overwrites row 3.
int StaffStepAtPointCrossStaff(ScoreContext& ctx, platform::Point pagePoint, int& staffFlag);
// Where a note of the effective step goes in the slot's stem (notes descend): the offset of the
// first lower note, or just past the last note group; 0 when the stem already holds the step;
// kNone when the slot holds no stem. The slot's current offset is set to the position.
int SeekNoteInsertPosition(ScoreContext& ctx, int row, int step);
// The "beam" or "bea~" among the attachments of the slot's stem, or kNone.
int FindStemBeamRecord(ScoreContext& ctx, int row);
// The offset just past the slot's column, where a new stem is appended (the voice takes no part);
// made the slot's stem and current offset. kNone when the column has stems but none is found.
int StemAppendOffset(ScoreContext& ctx, int row, std::uint8_t voiceByte);

// The stem of the slot's column under a staff-relative point. The stems' boxes are widened into
// bands without gaps (1.5 staff heights above the first and below the last, more for stems
// without direction); durationFilter, when not 0, must equal the stem's duration byte. Answers
// the stem offset (made the slot's stem and current record) or 0 for a miss.
int HitTestColumnStems(ScoreContext& ctx, int row, platform::Point point, int durationFilter);
// The column and stem whose boxes hold a page point (the column by x only), the last such stem
// in the stream winning; kNone when none.
int SelectStemAtPoint(ScoreContext& ctx, int row, platform::Point pagePoint);
// Note tools on row 0: the column at the page point's x with a generous vertical tolerance, then
// its stem by HitTestColumnStems (0 when the column is hit but no stem); kNone when no column.
int SelectStemNearPoint(ScoreContext& ctx, platform::Point pagePoint, int durationFilter);
// The note of the current stem record whose head lies at the staff-relative point (its step, on
// the point's side of the stem line); kNone when none.
int FindNoteHeadAtPoint(ScoreContext& ctx, int row, platform::Point point);

}  // namespace store
