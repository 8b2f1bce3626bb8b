// Horizontal re-spacing and vertical rescaling of the records of one staff, on the current staff
// of cursor row 0 of a score context (null: the current score's).
//
// RespaceStaffRecords maps old x positions into new ones piecewise linearly: records left of the
// split point P by the left map trunc(x x low), the others by the right map
// E1 - trunc((E0 - x) x high), each kind by its own rule (columns and signs by their anchor, lines
// and beams by both edges, curves by box and control points, key and time signatures after a bar
// line or staff clef by that one's shift). The drivers choose the spans: SqueezeStaff for a staff
// whose width changed, MakeRoomForClef for a clef that collides, the signature alignment of a
// system. RescaleStaffRecords rescales every record to a new staff height.
//
// Working tables are fixed: the first 50 line starts and 49 ties of a staff are remembered; the
// ends of later ones are mapped on their own. Nothing allocates.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "store/score_header.h"

namespace model {

inline constexpr int kRespaceLineTableSize = 50;
inline constexpr int kRespaceTieTableSize = 49;

// protectedOffsets: four record offsets (-1 none) that are not mapped; with moveProtected they
// move left by the smallest shift met afterwards. Answers 1 when the records were walked, 0 when
// the spans made it a no-op (E0 = 0 with h = -1; an empty old span or h = 0 otherwise).
int RespaceStaffRecords(store::ScoreContext* context, const int protectedOffsets[4], int S0, int E0, int S1,
                        int E1, int P, int h, int f, int g, bool moveProtected);
// Maps the box edges and the four control-point x of one curve record.
void MapCurveRecord(std::uint8_t* record, int S0, int E0, int P, int E1, double low, double high);
// Page x and y of the note the row's slot designates (a tie end).
bool NoteAnchorPoint(store::ScoreContext& context, int row, platform::Point& out);

// Re-spaces the current staff, laid out for the width W - a, to fill the width W; row 0's record
// position is put back. The result of RespaceStaffRecords.
int SqueezeStaff(store::ScoreContext* context, int a);
// Moves the clef at row 0's current record clear of its left neighbour and compresses what
// follows up to the next bar line when the clef now overlaps it.
void MakeRoomForClef(store::ScoreContext* context);
// Opens room in row 0's system wherever a note column's accidental comes closer than a quarter of
// a staff space to the column, bar line, clef or signature before it: from that
// record's right edge to the next bar line, every staff of the system is re-spaced alike, so
// that notes sounding together stay above each other. A measure is never compressed below half
// its width. Row 0 keeps its staff and record slots. 1 when anything moved; the caller lays the
// moved columns and beams out again.
int MakeRoomForColumns(store::ScoreContext* context);
// Lines up the key and time signatures of every staff of row 0's system, measure by measure.
void AlignSignaturesInSystem(store::ScoreContext* context);
// One collision pass over the signature records at the staves' current positions: 1 when it
// re-spaced, 0 when nothing overlapped.
int ResolveSignatureOverlaps(store::ScoreContext* context);

// Rescales the records of the current staff, laid out for the height H - a, to the height H.
void RescaleStaffRecords(store::ScoreContext* context, int a);
// Rescales one record by its kind; `column` is the column the record belongs to (or null).
void RescaleRecord(store::StaffBlockRef block, std::uint8_t* record, const std::uint8_t* column, double ratio);

}  // namespace model
