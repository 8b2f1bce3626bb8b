// The engine's entry points for callers that hold only a score context: the store's editing, the
// MIDI conversion, recognition and the NIFF import. Each finds the engine of the document that
// owns the context (null: the current score's context) and calls it; the tie removals work on
// the context directly.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "store/score_header.h"
#include "store/short_rect.h"

namespace model {

class ScoreModel;

// The engine of the open document whose score holds the context (null: the current score's);
// null when no document owns it (the working copy of a structure edit, a score without view).
ScoreModel* FindScoreModel(store::ScoreContext* context);

int CountScoreStaves(store::ScoreContext* context, int row);
// A tie from the note at `firstNote` to the note at `secondNote` (-1: the next note of the same
// pitch), through the score view's tie placement; its result, -1 without an engine.
int InsertTieForStore(store::ScoreContext* context, int firstNote, int secondNote, int direction, int* result);
// Lays out the beam group of a column: direction -1 mode 2, 1 mode 3, anything else mode 1.
int LayoutColumnForStore(store::ScoreContext* context, int column, int direction);
int ShapeCurveForStore(store::ScoreContext* context, int offset, int position, int a, int b, int c, int d, int e);
int LayoutSlurForStore(store::ScoreContext* context, int slur, int continuation, const store::ShortRect& area,
                       int side, const store::ShortRect* ends);
int RelayoutColumnForStore(store::ScoreContext* context, int column);
int PlaceClefForStore(store::ScoreContext* context, int offset, int xOffset, int row);
int PlaceKeySignatureForStore(store::ScoreContext* context, int offset, int xOffset, int row);
int PlaceTimeSignatureForStore(store::ScoreContext* context, int offset, int xOffset, int row);

// A zeroed 42-byte tie record right after the note group under the page point (or at the note at
// `offset`) on row 0 of the current score: "tie-" when the low byte of the flags is below 16,
// else "tieb". The context argument is not used. The new record's offset, or -1.
int InsertTieRecordAtPoint(store::ScoreContext* context, platform::Point pagePoint, int flags);
int InsertTieRecordAt(store::ScoreContext* context, int offset, int flags);
// Removes the "tieb" and "tie-" records of a tie id from the row's staff, clearing the notes'
// tie marks: 1 begin removed, 2 continuation removed, 3 both, 0 none.
int RemoveTieRecords(store::ScoreContext* context, int row, std::uint16_t tieId);
// Removes a tie from row 0's staff and, when it crosses a system, its other half in the same
// staff of the neighbouring system; row 0 is put back on its note. 1, or 0 when row 0 does not
// stand on a note of a staff or its place cannot be restored.
int RemoveTieById(store::ScoreContext* context, std::uint16_t tieId);
// The option "Sound tone when inserting notes" is on and a note insertion is in progress.
bool IsInsertToneEnabled(ScoreModel* model);

}  // namespace model
