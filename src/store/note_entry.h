// Note entry at a page point: new stems with a note or a rest in a new or existing column, note
// heads added to a stem or moved to another pitch, grace notes, multi-measure rests across a
// system, and records placed right after a note. The score view's note tools call these, and so
// do recognition, MIDI conversion, NIFF import and paste with computed points.
//
// Everything works on cursor row 0 of the given context at staff level and leaves its slot on
// the changed column, stem and note; row 3 is overwritten. Every check that can refuse runs
// before the first change, so a refused call leaves the score as it was. Results are the
// changed column's offset, or -1.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "store/score_header.h"
#include "store/short_rect.h"

namespace store {

inline constexpr int kMaxStemsPerColumn = 4;
inline constexpr int kMaxNotesPerStem = 8;
// Velocity of an entered note (both velocity bytes).
inline constexpr std::uint8_t kEntryVelocity = 85;

// A note (withNote != 0) or a rest as a new stem at the point. stemPlacement with bit 7 set
// orders the stem among the column's stems, otherwise it is appended; joinBeam lets a beamed
// stem join the neighbouring beam group. A duration with bit 7 is a multi-measure rest (dots =
// x offset). -2 when the column already holds 4 stems.
int InsertNoteAtPoint(ScoreContext& ctx, platform::Point pagePoint, int duration, int dots, int stemFlags,
                      int withNote, int beamValue, int stemPlacement, int joinBeam);
// The same into a column the caller chose: `column` (a column of row 0's staff) takes the stem, or
// with kNone a new column is made at the point's x whatever columns the point reaches. For
// writers that know which stems start together, where columns stand too close for the point to
// tell (MIDI conversion).
int InsertNoteInColumn(ScoreContext& ctx, int column, platform::Point pagePoint, int duration, int dots,
                       int stemFlags, int withNote, int beamValue, int stemPlacement, int joinBeam);
// A note head on the stem near the point; durationFilter (when not 0) must equal its duration.
int AddNoteToStemAtPoint(ScoreContext& ctx, platform::Point pagePoint, int durationFilter);
// A note head at the point's pitch on the stem at `stem` of the column at `column`, for writers
// that know the stem where a column's stems stand too close for the point to tell.
int AddNoteToStem(ScoreContext& ctx, int column, int stem, platform::Point pagePoint);
// The note under `from` to the pitch of `to`; its ties are removed. 0 (nothing changed) when the
// stem already has a note at the new pitch.
int MoveNoteToPoint(ScoreContext& ctx, platform::Point from, platform::Point to);
int InsertGraceNote(ScoreContext& ctx, platform::Point pagePoint, int duration, int dots, int stemFlags,
                    int withNote, int beamValue);

// Where a new stem goes in the slot's column: stem-up chords first, each direction from the
// highest chord down; rests by height. -1 when the pitch is already in a stem of the same
// direction. The slot's current offset is set there.
int SeekStemInsertPosition(ScoreContext& ctx, int row, platform::Point staffPoint, int stemFlags, int withNote);
// The x extent of the note heads of row 0's current column (top and bottom are not touched):
// 1, or -1 when the column has no stem.
int ColumnHeadExtent(ScoreContext& ctx, ShortRect& rect);
// The same for the current column of another row.
int ColumnHeadExtent(ScoreContext& ctx, int row, ShortRect& rect);
// Head sides and dot placement of the slot's stem; 0 when it has no notes.
int LayoutNoteHeadSides(ScoreContext& ctx, int row);
// The dot shifts of a cluster: the k + 1 notes ending at notes[end] (stream order, highest
// first) of a stem with the given flags byte.
void ShiftClusterDots(std::uint8_t stemFlags, std::uint8_t* const* notes, int end, int k);

int InsertMultiRestInSystem(ScoreContext& ctx, platform::Point pagePoint, int durationByte, int xOffset);
int SetMultiRestInSystem(ScoreContext& ctx, platform::Point pagePoint, int durationByte, int remove);
// 1 when note entry may go on at the point, -1 at a multi-measure rest or in a measure holding
// the measure-repeat sign.
int CheckNoMultiRestAt(ScoreContext& ctx, platform::Point pagePoint);
int CheckNoMeasureRepeatAt(ScoreContext& ctx, platform::Point pagePoint);

// A zeroed record of the type right after the note group under the point or at the offset;
// answers the new record's offset.
int InsertRecordAfterNoteAtPoint(ScoreContext& ctx, platform::Point pagePoint, int size, int recordType);
int InsertRecordAfterNote(ScoreContext& ctx, int noteOffset, int size, int recordType);

}  // namespace store
