// Byte operations on a staff block: opening a gap for a new record at a row's cursor, taking
// bytes out, cutting a record at an offset, and growing the block when it runs short of room.
// Every operation keeps the header invariants (free bytes = allocated size - 44 - end of stream
// - string-area length; 'send' last; the string area at the very end of the block) and leaves
// each row's record pointer at block + 44 + its offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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

// Resizes a staff block in place (its handle stays, growth is zero-filled) and re-points every
// row of every version that holds it. The header words are not touched. False when memory is
// short; the block is then unchanged.
bool ResizeStaffBlock(ScoreContext& ctx, BlockHandle staff, std::size_t size);

// Puts an image of a staff block (a snapshot of it) into the block, which must be at least the
// image's size (see ResizeStaffBlock) and keeps its size: the bytes after the image are zeroed,
// and the image's header words say which size is in use. So several images prepared for one
// block fit whatever order they go in. Rows of every version that stand on a record the new
// stream no longer has go back to its first record.
void ReplaceStaffBlockBytes(ScoreContext& ctx, BlockHandle staff, std::span<const std::uint8_t> image);

// Grows a block handed to the clipboard: a new block of `extra` bytes when currentSize is 0,
// else the block reallocated to currentSize + extra. False when memory is short; the handle and
// its block are then unchanged.
bool GrowSharedMemory(BlockHandle& handle, std::size_t currentSize, std::size_t extra);

}  // namespace store
