// Walking, seeking and inserting records in the stream of a row's current staff.
//
// A row's position lives in the StaffRecordSlot of its staff: previous top-level record, column,
// stem, note, previous record, current record and the record pointer (always block + 44 +
// current). Offsets count from 'sbeg' (0). The stream keeps no index: every step back, seek by x
// and search at a point walks forward from 'sbeg'.
//
// Damaged streams are walked without hanging: bytes with an unknown tag are stepped over one at
// a time up to the next known tag, and a record whose length is below its header size counts as
// such bytes. No walk passes 'send'.
//
// All functions answer kNone (or null) when the row is not at staff level.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "store/record_types.h"
#include "store/score_header.h"

namespace store {

// Positioning and reading.
std::uint8_t* StaffRecordArea(ScoreContext& ctx, int row);  // block + 44
std::uint8_t* CurrentRecord(ScoreContext& ctx, int row);
int CurrentRecordOffset(ScoreContext& ctx, int row);
// The slot's column, stem and note offsets when a record of that kind stands there, else kNone.
int CurrentColumnOffset(ScoreContext& ctx, int row);
int CurrentStemOffset(ScoreContext& ctx, int row);
int CurrentNoteOffset(ScoreContext& ctx, int row);
// Puts the row on the column and sets the slot's column, stem and note as far as records of
// those kinds stand at the offsets (clearing the rest). Answers the column offset when all three
// fit, 0 when one does not, kNone when the column offset is no record.
int SetCursorToNote(ScoreContext& ctx, int row, int columnOffset, int stemOffset, int noteOffset);
// Clears the slot and answers the 'sbeg' record.
std::uint8_t* FirstRecord(ScoreContext& ctx, int row);
// Makes the record at `offset` current (and previous); rewinds and answers kNone when no known
// record starts there.
int SetRecordOffset(ScoreContext& ctx, int row, int offset);

std::uint8_t* NextRecord(ScoreContext& ctx, int row);  // null after 'send'
// NextRecord's offset; at the end (or on an unknown current record) it rewinds and answers kNone.
int NextRecordOffset(ScoreContext& ctx, int row);
// Steps over a whole column (its stems, notes and attachments) or one other record, making the
// record reached the slot's column; null after 'send'.
std::uint8_t* NextTopLevelRecord(ScoreContext& ctx, int row);
int NextTopLevelOffset(ScoreContext& ctx, int row);
std::uint8_t* PreviousRecord(ScoreContext& ctx, int row);          // null on 'sbeg'
std::uint8_t* PreviousTopLevelRecord(ScoreContext& ctx, int row);  // the top-level record before the column
// Steps on over signs, texts and lines (types above 15) whose anchor lies left of x.
std::uint8_t* NextTopLevelSkippingSigns(ScoreContext& ctx, int row, int x);
// Steps back over signs, texts and lines.
std::uint8_t* PreviousTopLevelSkippingSigns(ScoreContext& ctx, int row);
// The length of a top-level record: a whole column for "vrte" and "grcn", else its length byte.
// `limit` is the 'send' record of its stream.
int TopLevelRecordLength(const std::uint8_t* record, const std::uint8_t* limit);
// Steps over the record at `offset` of a block without a row: answers the record reached, or
// null with offset = the 'send' offset once 'send' is passed. An offset outside the stream
// restarts at 'sbeg'.
std::uint8_t* StepRecordInBlock(StaffBlockRef block, int& offset);
// The record start nearest to an offset that may fall inside a record, trying offset + i before
// offset - i; i goes to `distance` when given. A negative offset is answered unchanged.
int NearestRecordOffset(ScoreContext& ctx, int row, int offset, int* distance = nullptr);
// The nearest "vrte" at or before the "stem" at `offset`; kNone when there is none or no stem
// stands there.
int ColumnOfStemOffset(ScoreContext& ctx, int row, int offset);
// The anchor x of the record at `offset` (kNone for a group record, see RecordAnchorXInBlock).
int RecordAnchorX(ScoreContext& ctx, int row, int offset);

// Seeking by a staff-relative x (page x - the staff rectangle's left edge).
//
// The first top-level record whose anchor is at or right of x, made current (previous := the
// record stepped over last): a record inserted there stands before it. Null when x lies left of
// the anchor of 'sbeg' or more than RecordHalfWidth right of the anchor of 'send'.
std::uint8_t* SeekInsertPosition(ScoreContext& ctx, int row, int x);
// The same, but when the score part's settings ask for it (ScorePartBlockRef::kWideSeekTolerance)
// a record up to a quarter staff height left of x is found.
std::uint8_t* SeekToX(ScoreContext& ctx, int row, int x);
// The "vrte" column whose box holds x (edges included) with its centre nearest to x, made the
// current record and column; 'send' when none and x is within RecordHalfWidth of its anchor.
std::uint8_t* SeekColumnAtX(ScoreContext& ctx, int row, int x);

// Searches at a point. Boxes are half-open: left <= x < right, top <= y < bottom.
//
// The first top-level "vrte" or "grcn" whose box holds the page point's x; 0 when none. The
// row's slot is not moved.
int FindColumnAtX(ScoreContext& ctx, int row, platform::Point pagePoint);
// The first top-level full record of the record type (any type for kRecordTypeCount or above)
// whose box holds the staff-relative point, made current; null when none.
std::uint8_t* FindRecordAtPoint(ScoreContext& ctx, int row, platform::Point point, int recordType);
// The same over every full record of the stream, not only top-level ones.
std::uint8_t* FindAnyRecordAtPoint(ScoreContext& ctx, int row, platform::Point point);

// Inserting. n is the gap to open (at least the type's length; more leaves room for records the
// caller writes after it). The new record holds its tag and default length and becomes current.
std::uint8_t* InsertRecordAtCursor(ScoreContext& ctx, int row, int n, int recordType);
// Seeks the insert position of x and inserts there; a full record gets the default box
// (x - w, 0, x + w, staff height) with anchor dx w, w = RecordHalfWidth, so its anchor is x.
std::uint8_t* InsertRecordAtX(ScoreContext& ctx, int row, int x, int n, int recordType);

// Writes the stream of the new staff selected on row 0 (its block zero-filled or to be reset):
// 'sbeg' and 'send' boxed at the page's left margin and width, the header words, a staff number
// 1024 x k unused among the staves of the page, and the staff's track and link events in the
// linked MIDI. Answers 36 (the row's current offset, past 'send': rewind before walking), or
// kNone when row 0 is not at staff level.
int InitStaffRecords(ScoreContext& ctx);

}  // namespace store
