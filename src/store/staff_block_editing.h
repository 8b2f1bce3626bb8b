// Byte operations on a staff block: opening a gap for a new record at a row's cursor, taking
// bytes out, cutting a record at an offset, and growing the block when it runs short of room.
// Every operation keeps the header invariants (free bytes = allocated size - 44 - end of stream
// - string-area length; 'send' last; the string area at the very end of the block) and leaves
// each row's record pointer at block + 44 + its offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/score_header.h"

namespace store {

// An insertion that finds fewer free bytes than this grows the block first.
inline constexpr int kGrowthReserve = 256;

// Enlarges the staff block selected on the row by 1,024 bytes in place (its handle stays), moves
// the string area to the new end and re-points every row of every version of the score that
// holds the block. Answers the new allocated size; 0 when the row is not at staff level, when
// the block would pass StaffBlockRef::kMaxSize, when its header is inconsistent or when memory
// is short, and then nothing has changed.
int GrowStaffBlock(ScoreContext& ctx, int row);

// Opens a zero-filled gap of n bytes at the row's current record, growing the block when fewer
// than 256 bytes (or fewer than n) are free; the gap becomes the current record and the record
// that stood there follows it. Refused (null, nothing changed) below staff level, for n <= 0,
// for a position before 'sbeg' or after 'send', and when the block cannot grow.
std::uint8_t* MakeRoomAtCursor(ScoreContext& ctx, int row, int n);

// Removes n bytes at the row's current record and answers the record that now stands there.
// Refused (null, nothing changed) on 'sbeg', when the bytes reach into 'send', and for n <= 0.
// The string area is not touched.
std::uint8_t* RemoveAtCursor(ScoreContext& ctx, int row, int n);

// Cuts the whole record at a stream offset out of the block and answers its length; 0 (nothing
// changed) for 'sbeg', 'send', an offset outside the stream or a record reaching into 'send'.
// No row is touched; callers re-seek their rows.
int RemoveRecordAt(StaffBlockRef block, int offset);

// Grows a block handed to the clipboard: a new block of `extra` bytes when currentSize is 0,
// else the block reallocated to currentSize + extra. False when memory is short; the handle and
// its block are then unchanged.
bool GrowSharedMemory(BlockHandle& handle, std::size_t currentSize, std::size_t extra);

}  // namespace store
